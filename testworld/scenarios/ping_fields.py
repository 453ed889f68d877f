"""The install pings as the site's collector received them, read as XML and checked field by field (never as
substrings of the body), for every scenario table that expects pings."""
import xml.etree.ElementTree as ElementTree

# Fields every ping of this installer carries with the same value in the test world.
COMMON = {"sc_xml_ver": "1.0", "reportsuiteid": "helioninstallstat", "pagename": "ic", "evar2": "1.8.0_65-b17",
          "evar15": "1.8.0_65-b17", "evar27": "2.8.65.17", "evar4": "i586", "evar5": "amd64", "evar6": "10.0",
          "evar8": "US", "events": "event6,event7", "evar31": "32bit", "evar33": "XX", "evar43": "0",
          "evar50": "BDMS00000"}


def parse_ping(body):
    """The ping's fields in order, as (name, text); the body must be one well-formed request document."""
    root = ElementTree.fromstring(body.encode("utf-8"))
    assert root.tag == "request", root.tag
    fields = []
    for child in root:
        assert len(child) == 0, f"{child.tag} has elements inside"
        fields.append((child.tag, child.text or ""))
    return fields


def check_ping(test, ping, expected, token, log, path="/ping"):
    """Checks one collected ping (a unittest.TestCase `test`): sent by the installer's agent to `path`, each
    field once, the COMMON fields overridden by `expected`, the token the test world's endpoint expects,
    and the log's readable copy with the token masked. Answers the fields as a dictionary."""
    test.assertEqual(ping["headers"].get("User-Agent"), "qupdate")
    test.assertEqual(ping["path"], path)
    fields = parse_ping(ping["body"])
    names = [name for name, _ in fields]
    test.assertEqual(len(names), len(set(names)), names)
    values = dict(fields)
    for name, value in {**COMMON, **expected}.items():
        test.assertEqual(values.get(name), value, f"{name} in {ping['body']}")
    # The collector's address is the test world's production endpoint: the token goes with it.
    test.assertEqual(values["prop20"], token)
    test.assertEqual(values["visitorid"], values["prop21"])
    test.assertIn("-", values["visitorid"])
    # The log's copy masks the token.
    test.assertIn("$prop20#" + "X" * len(token) + "$pagename#ic", log)
    test.assertNotIn("prop20#" + token, log)
    test.assertNotIn("<prop20>" + token, log)
    return values

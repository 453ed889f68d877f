// A page of the test fixtures: the host calls the system pages make, through window.external only.
var fixture = {
  start: function () {
    var external = window.external;
    document.getElementById('locale').innerHTML = 'locale: ' + external.getLocale();
    external.setWindowProp('title', 'Fixture \u00e9t\u00e9');
    external.log('INFO', 'fixture page ', 'loaded');
    document.getElementById('next').onclick = function () { external.notify('next'); };
    document.getElementById('back').onclick = function () { external.notify('back'); };
    document.getElementById('cancel').onclick = function () { external.notify('cancel'); };
  },
  // A page function the host calls with a text argument.
  setHeading: function (text) {
    document.getElementById('heading').innerHTML = '';
    document.getElementById('heading').appendChild(document.createTextNode(text));
    return document.getElementById('heading').innerText;
  }
};

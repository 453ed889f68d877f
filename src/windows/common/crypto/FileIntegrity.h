#pragma once

#include <functional>
#include <optional>
#include <string>

class HeldFile;

// How CheckFileIntegrity treats the file's source and the user.
struct IntegrityPolicy {
    // Whether a source address belongs to the maker's domains (the network layer's allowed-domain
    // test). Unset, every address counts as foreign.
    std::function<bool(const std::string& url)> isAllowedDomain;
    // False in a silent run: the second check, in which the trust provider may ask the user, is not
    // made, so that nothing waits for an answer nobody can give.
    bool allowUserInterface = true;
    // The trust verdict of one check (verifyPublisher when unset); tests script it.
    std::function<int(const HeldFile& file, void* window)> verify;
};

// The publisher-signature check of a downloaded file, through its hold, so that the signature
// checked is that of the bytes the caller goes on to use. Returns 0 when the signature is trusted
// and its signer chains to a trusted root under the Authenticode policy, -4 when the trust provider
// answers TRUST_E_SUBJECT_NOT_TRUSTED, -5 for every other failure. A file from a source outside the
// maker's domains is checked a second time with user interface allowed (when the policy allows it).
// On a failure the hold is released and the file deleted. Never throws.
int CheckFileIntegrity(HeldFile& file, const std::optional<std::string>& sourceUrl,
                       const IntegrityPolicy& policy);

// One trust verdict for the file, as CheckFileIntegrity makes it (0, -4 or -5); `window` is the
// handle given to the trust provider: INVALID_HANDLE_VALUE for none, null to let it ask the user.
int verifyPublisher(const HeldFile& file, void* window);

#pragma once

#include <QString>

namespace varnel {

/// The server's login challenge: its id and the bytes to sign, as standard Base64.
struct ChallengeResponse {
    QString challengeId;
    QString challenge;

    bool operator==(const ChallengeResponse&) const = default;
};

} // namespace varnel

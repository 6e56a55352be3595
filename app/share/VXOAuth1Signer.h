#pragma once
// OAuth 1.0a request signing with HMAC-SHA1 (RFC 5849 section 3): the
// signature base string from the method, the base URI and every parameter
// (query, form body and oauth_* protocol parameters), keyed with the client
// secret and the token secret, and the Authorization header that carries it.
// Secrets never appear in what this class hands out except as the signature.

#include <string>
#include <utility>
#include <vector>

class VXOAuth1Signer {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    struct Credentials {
        std::string consumerKey;
        std::string consumerSecret;
        std::string token;        // empty while asking for temporary credentials
        std::string tokenSecret;  // empty likewise
    };

    // RFC 3986 percent-encoding of UTF-8 bytes: unreserved characters stay.
    static std::string percentEncode(const std::string& text);
    // Decodes application/x-www-form-urlencoded pairs ("+" is a space).
    static Parameters parseFormEncoded(const std::string& text);
    // The base string URI: scheme and host in lower case, the default port
    // dropped, no query or fragment.
    static std::string baseStringURI(const std::string& url);
    // The parameters of a request, normalized (encoded, sorted by name then value, joined).
    static std::string normalizedParameters(const Parameters& parameters);
    // Method & base URI & parameters, each encoded. The query of `url` is
    // part of the parameters; `formBody` only when the body is form-encoded.
    static std::string signatureBaseString(const std::string& method, const std::string& url,
                                           const Parameters& parameters);
    static std::string hmacSha1Signature(const std::string& baseString, const std::string& consumerSecret,
                                         const std::string& tokenSecret);

    // The protocol parameters of one request (nonce and timestamp given, so
    // a request can be reproduced); `extra` adds oauth_callback or
    // oauth_verifier. Returns the Authorization header's value.
    static std::string authorizationHeader(const std::string& method, const std::string& url,
                                           const Parameters& formBody, const Credentials& credentials,
                                           const std::string& nonce, const std::string& timestamp,
                                           const Parameters& extra = {}, const std::string& realm = {});
    // A fresh nonce (random, 32 hexadecimal digits) and the current time.
    static std::string makeNonce();
    static std::string makeTimestamp();
};

/*
 * Signs HTTP requests with OAuth 1.0a and HMAC-SHA1, and produces the Authorization header value.
 * authorizationHeader() drives the rest: it gathers the protocol parameters, adds the form body,
 * has signatureBaseString() join method, address and sorted parameters, and keys the hash of that
 * text with the two secrets. The functions keep no state between calls; the caller supplies nonce
 * and timestamp, for which makeNonce() and makeTimestamp() give fresh values.
 */
#include "app/share/VXOAuth1Signer.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" without two hexadecimal digits after it is kept as plain text, so malformed input never
// fails. "%2F" becomes 2 * 16 + 15 = 47, the slash.
std::string formDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 character yields several escapes. The byte 0xE9 splits
// into 14 and 9 and becomes "%E9"; a space becomes "%20", not "+". The digits are upper case
// because the signature covers this exact text.
std::string VXOAuth1Signer::percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Order and duplicates are kept, and empty pairs, as in "a=1&&b", are skipped. Only the first "="
// splits a pair: "a=b=c" gives the value "b=c", and a name without "=" gets an empty value.
VXOAuth1Signer::Parameters VXOAuth1Signer::parseFormEncoded(const std::string& text) {
    Parameters out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string pair = text.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            out.emplace_back(formDecode(pair.substr(0, eq)), eq == std::string::npos ? "" : formDecode(pair.substr(eq + 1)));
        }
        start = end + 1;
    }
    return out;
}

std::string VXOAuth1Signer::baseStringURI(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    const QString scheme = u.scheme().toLower();
    QString out = scheme + "://" + u.host().toLower();
    const int port = u.port();
    if (port > 0 && !((scheme == "http" && port == 80) || (scheme == "https" && port == 443)))
        out += ":" + QString::number(port);
    QString path = u.path(QUrl::FullyEncoded);
    if (path.isEmpty()) path = "/";
    return (out + path).toStdString();
}

std::string VXOAuth1Signer::normalizedParameters(const Parameters& parameters) {
    std::vector<std::pair<std::string, std::string>> encoded;
    for (const auto& [name, value] : parameters) encoded.emplace_back(percentEncode(name), percentEncode(value));
    // Sorted after encoding, since the order is defined on the encoded text. Pairs compare by name
    // and then by value, so b=2, a=2, a=1 become "a=1&a=2&b=2".
    std::sort(encoded.begin(), encoded.end());
    std::string out;
    for (const auto& [name, value] : encoded) {
        if (!out.empty()) out += '&';
        out += name + "=" + value;
    }
    return out;
}

// The query is decoded first so that normalizing encodes it exactly once, like the other
// parameters. The joined string is then encoded again as a whole: a space in a value becomes "%20"
// and ends up as "%2520".
std::string VXOAuth1Signer::signatureBaseString(const std::string& method, const std::string& url,
                                                const Parameters& parameters) {
    Parameters all;
    const std::size_t q = url.find('?');
    if (q != std::string::npos) {
        std::string query = url.substr(q + 1);
        if (const std::size_t hash = query.find('#'); hash != std::string::npos) query.resize(hash);
        all = parseFormEncoded(query);
    }
    all.insert(all.end(), parameters.begin(), parameters.end());
    std::string upper = method;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper + "&" + percentEncode(baseStringURI(url)) + "&" + percentEncode(normalizedParameters(all));
}

std::string VXOAuth1Signer::hmacSha1Signature(const std::string& baseString, const std::string& consumerSecret,
                                              const std::string& tokenSecret) {
    // The "&" stays even when the token secret is empty, as it is before a token has been granted:
    // the secret "abc" alone gives the key "abc&".
    const std::string key = percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
    const QByteArray mac = QMessageAuthenticationCode::hash(QByteArray::fromStdString(baseString),
                                                            QByteArray::fromStdString(key), QCryptographicHash::Sha1);
    return mac.toBase64().toStdString();
}

std::string VXOAuth1Signer::authorizationHeader(const std::string& method, const std::string& url,
                                                const Parameters& formBody, const Credentials& credentials,
                                                const std::string& nonce, const std::string& timestamp,
                                                const Parameters& extra, const std::string& realm) {
    Parameters protocol{{"oauth_consumer_key", credentials.consumerKey},
                        {"oauth_signature_method", "HMAC-SHA1"},
                        {"oauth_timestamp", timestamp},
                        {"oauth_nonce", nonce}};
    if (!credentials.token.empty()) protocol.emplace_back("oauth_token", credentials.token);
    protocol.insert(protocol.end(), extra.begin(), extra.end());
    // The form body is signed but does not go into the header, so the signed list is a separate
    // copy. The signature joins the protocol list only after it is computed, because it cannot
    // cover itself. The realm is not signed either.
    Parameters signed_ = protocol;
    signed_.insert(signed_.end(), formBody.begin(), formBody.end());
    const std::string signature =
        hmacSha1Signature(signatureBaseString(method, url, signed_), credentials.consumerSecret, credentials.tokenSecret);
    protocol.emplace_back("oauth_signature", signature);
    std::string header = "OAuth ";
    bool first = true;
    if (!realm.empty()) {
        header += "realm=\"" + realm + "\"";
        first = false;
    }
    for (const auto& [name, value] : protocol) {
        if (!first) header += ", ";
        first = false;
        header += percentEncode(name) + "=\"" + percentEncode(value) + "\"";
    }
    return header;
}

std::string VXOAuth1Signer::makeNonce() {
    // Two 64-bit numbers, each zero-padded to 16 digits, and the terminating null: 2 * 16 + 1 =
    // 33.
    char buffer[33];
    std::snprintf(buffer, sizeof buffer, "%016llx%016llx",
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()),
                  static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    return buffer;
}

std::string VXOAuth1Signer::makeTimestamp() {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count());
}

// OAuth 1.0a signing: the service's documented example, the exact header,
// the sort order of RFC 5849, and a differential test against python3-oauthlib.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "api/core/oauth_client.h"
#include "support/fake_service/oauth_check.h"
#include "support/python_oracle.h"
#include "support/temp_home.h"

namespace qf {
namespace {

// The request URL of the service's documented example, shared by several tests as a fixed
// endpoint.
constexpr const char* exampleURL = "https://api.twitter.com/1.1/statuses/update.json";

// Fixed consumer key and secret, token key and secret, timestamp and nonce, so every signature and
// header this client makes is reproducible.
OAuthClient documentedClient() {
    OAuthClient client("xvz1evFS4wEEPTGEFPHBog", "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                       "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd",
                       "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE");
    client.setTimestampSource([] { return std::int64_t{1318622958}; });
    client.setNonceSource([] { return std::string("kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg"); });
    return client;
}

// The boolean is written "true" in the base string, as the expected include_entities%3Dtrue shows.
const Parameters documentedParameters{
    {"status", "Hello Ladies + Gentlemen, a signed OAuth request!"},
    {"include_entities", true},
};

TEST(OAuthSignature, DocumentedExampleSignsToThePublishedValue) {
    OAuthClient client = documentedClient();
    // The oauth_ fields are added by hand because oauthSignatureBaseString signs exactly the
    // parameters it is given.
    Parameters all = documentedParameters;
    all["oauth_consumer_key"] = "xvz1evFS4wEEPTGEFPHBog";
    all["oauth_nonce"] = "kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg";
    all["oauth_signature_method"] = "HMAC-SHA1";
    all["oauth_timestamp"] = "1318622958";
    all["oauth_token"] = "379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd";
    all["oauth_version"] = "1.0";

    // Values are encoded twice: once as a parameter and again as part of the base string, so a
    // space becomes %20 and then %2520.
    EXPECT_EQ(oauthSignatureBaseString(HTTPMethodType::POST, exampleURL, all),
              "POST&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fstatuses%2Fupdate.json&include_entities%"
              "3Dtrue%26oauth_consumer_key%3Dxvz1evFS4wEEPTGEFPHBog%26oauth_nonce%"
              "3DkYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg%26oauth_signature_method%3DHMAC-SHA1%"
              "26oauth_timestamp%3D1318622958%26oauth_token%3D370773112-"
              "GmHxMAgYyLbNEtIKZeRNFsMKPR9EyMZeS9weJAEb%26oauth_version%3D1.0%26status%3DHello%"
              "2520Ladies%2520%252B%2520Gentlemen%252C%2520a%2520signed%2520OAuth%2520request%2521");
    EXPECT_EQ(client.oauthSignature(HTTPMethodType::POST, exampleURL, all, client.credential()->accessToken),
              "hCtSmYh+iHYCEqBWrE7C7hYmtUk=");
}

TEST(OAuthSignature, DocumentedExampleHeaderIsExact) {
    OAuthClient client = documentedClient();
    // The last argument is false, so the request parameters take part in the signature; the header
    // lists only oauth_ fields, sorted, with the signature's '+' and '=' percent-encoded.
    EXPECT_EQ(client.authorizationHeader(HTTPMethodType::POST, exampleURL, documentedParameters, false),
              "OAuth oauth_consumer_key=\"xvz1evFS4wEEPTGEFPHBog\", "
              "oauth_nonce=\"kYjzVBB8Y0ZFabxSWbWovY3uYSQ2pTgmZeNu2VS4cg\", "
              "oauth_signature=\"hCtSmYh%2BiHYCEqBWrE7C7hYmtUk%3D\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"1318622958\", "
              "oauth_token=\"379629081-TrCcUDmFiGpMDrEGElAFRpVFFO2IwXVlP3tqZFKd\", "
              "oauth_version=\"1.0\"");
}

TEST(OAuthSignature, HeaderParametersFromTheRequestAndMediaUploads) {
    OAuthClient client = documentedClient();
    // oauth_ request parameters travel in the header, sorted with the others;
    // an empty value stays an empty quoted value; oauth_token replaces the
    // credential's key while its secret still signs.
    std::string header = client.authorizationHeader(
        HTTPMethodType::POST, "https://api.twitter.com/oauth/access_token",
        Parameters{{"oauth_callback", "app://done?x=1"}, {"oauth_token", "other"}, {"oauth_verifier", ""}},
        false);
    // oauth_callback sorts before oauth_consumer_key and its value is percent-encoded in the
    // header.
    EXPECT_EQ(header.rfind("OAuth oauth_callback=\"app%3A%2F%2Fdone%3Fx%3D1\", oauth_consumer_key=", 0), 0u)
        << header;
    EXPECT_NE(header.find("oauth_token=\"other\""), std::string::npos);
    EXPECT_NE(header.find("oauth_verifier=\"\""), std::string::npos);
    // The request's oauth_token replaces the credential's token key, so the key's digits never
    // appear.
    EXPECT_EQ(header.find("370773112"), std::string::npos);

    // The signature is recomputed from the header's other pairs with the credential's token
    // secret, which shows that secret still signs.
    auto pairs = test::parseOAuthHeader(header);
    ASSERT_TRUE(pairs);
    test::Pairs signedPairs;
    std::string signature;
    for (const auto& [name, value] : *pairs) {
        if (name == "oauth_signature") {
            signature = value;
        } else {
            signedPairs.emplace_back(name, value);
        }
    }
    EXPECT_EQ(signature, test::expectedSignature("POST", "https://api.twitter.com/oauth/access_token",
                                                 signedPairs, "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                                                 "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"));

    // A multipart request signs the header parameters alone.
    Parameters form{{"media_id", "1"}, {"command", "APPEND"}};
    // With true, the form fields are left out, so the signature must match the header pairs alone.
    std::string media = client.authorizationHeader(HTTPMethodType::POST, exampleURL, form, true);
    auto mediaPairs = test::parseOAuthHeader(media);
    ASSERT_TRUE(mediaPairs);
    test::Pairs headerOnly;
    for (const auto& [name, value] : *mediaPairs) {
        if (name == "oauth_signature") {
            signature = value;
        } else {
            headerOnly.emplace_back(name, value);
        }
    }
    EXPECT_EQ(signature, test::expectedSignature("POST", exampleURL, headerOnly,
                                                 "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw",
                                                 "LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE"));
}

TEST(OAuthSignature, SortsByEncodedNameThenValueAndEncodesBrackets) {
    // "a" sorts before "a-b" as a name, although "a-b=" sorts before "a=" as text.
    std::string base =
        oauthSignatureBaseString(HTTPMethodType::GET, "https://api.twitter.com/1.1/x.json",
                                 Parameters{{"a-b", "1"}, {"a", "2"}, {"q", "[x]"}, {"status", "[hi]"}});
    // Sorting by encoded name puts "a" before "a-b"; the brackets are encoded to %5B and then
    // again to %255B in the base string.
    EXPECT_EQ(base,
              "GET&https%3A%2F%2Fapi.twitter.com%2F1.1%2Fx.json&a%3D2%26a-b%3D1%26q%3D%255Bx%255D%"
              "26status%3D%255Bhi%255D");
}

TEST(OAuthSignature, WithoutTokenTheKeyEndsInAmpersandAndNoTokenIsSent) {
    OAuthClient client("key", "secret");
    client.setTimestampSource([] { return std::int64_t{1}; });
    client.setNonceSource([] { return std::string("n"); });
    std::string header = client.authorizationHeader(HTTPMethodType::GET, exampleURL, {}, false);
    EXPECT_EQ(header.find("oauth_token"), std::string::npos);
    // Without a token the signing key is the consumer secret followed by '&' and nothing more.
    std::string expected = test::hmacSha1Base64(
        "secret&", oauthSignatureBaseString(HTTPMethodType::GET, exampleURL,
                                            Parameters{{"oauth_consumer_key", "key"},
                                                       {"oauth_nonce", "n"},
                                                       {"oauth_signature_method", "HMAC-SHA1"},
                                                       {"oauth_timestamp", "1"},
                                                       {"oauth_version", "1.0"}}));
    EXPECT_NE(header.find("oauth_signature=\"" + test::rfc3986Encode(expected) + "\""), std::string::npos);
}

TEST(OAuthSignature, EveryHeaderHasAFreshNonce) {
    OAuthClient client("key", "secret", "token", "tokenSecret");
    std::set<std::string> headers;
    for (int i = 0; i < 20; ++i) {
        headers.insert(client.authorizationHeader(HTTPMethodType::GET, exampleURL, {}, false));
    }
    // Twenty calls give twenty different headers, since each has its own nonce.
    EXPECT_EQ(headers.size(), 20u);
    auto pairs = test::parseOAuthHeader(*headers.begin());
    ASSERT_TRUE(pairs);
    const auto nonce = std::find_if(pairs->begin(), pairs->end(),
                                    [](const auto& pair) { return pair.first == "oauth_nonce"; });
    ASSERT_NE(nonce, pairs->end()) << *headers.begin();
    // The nonce is 36 characters, using only upper-case hex digits and '-'.
    EXPECT_EQ(nonce->second.size(), 36u);
    EXPECT_EQ(nonce->second.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << nonce->second;
}

// ---- Differential test against python3-oauthlib ---------------------------

struct RandomCase {
    HTTPMethodType method;
    std::string url;
    Parameters parameters;
    std::string consumerSecret;
    std::string tokenSecret;
};

// Concatenates between zero and maxLength pieces chosen at random, so maxLength counts pieces, not
// bytes; the pieces mix unreserved, reserved and non-ASCII text with a ready-made escape.
std::string randomText(std::mt19937& rng, std::size_t maxLength) {
    static const std::vector<std::string> pieces = {"a",
                                                    "b",
                                                    "Z",
                                                    "0",
                                                    "9",
                                                    "-",
                                                    ".",
                                                    "_",
                                                    "~",
                                                    "[",
                                                    "]",
                                                    "+",
                                                    "*",
                                                    " ",
                                                    "%",
                                                    "=",
                                                    "&",
                                                    "/",
                                                    "?",
                                                    "#",
                                                    "!",
                                                    "'",
                                                    "(",
                                                    ")",
                                                    ",",
                                                    ";",
                                                    ":",
                                                    "@",
                                                    "$",
                                                    "\xC3\xA9",
                                                    "\xE2\x98\x83",
                                                    "\xF0\x9D\x84\x9E",
                                                    "%20",
                                                    "\"",
                                                    "\\"};
    std::uniform_int_distribution<std::size_t> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    // The length is drawn once and then counted down, one piece per step.
    for (std::size_t i = length(rng); i > 0; --i) text += pieces[pick(rng)];
    return text;
}

// A fixed seed gives the same cases on every run; the method alternates by index and every third
// case uses the documented URL.
std::vector<RandomCase> randomCases(std::size_t count) {
    std::mt19937 rng(20261212);
    std::vector<RandomCase> cases;
    for (std::size_t i = 0; i < count; ++i) {
        RandomCase c;
        c.method = i % 2 == 0 ? HTTPMethodType::GET : HTTPMethodType::POST;
        c.url = i % 3 == 0 ? "https://api.twitter.com/1.1/statuses/update.json"
                           : "http://127.0.0.1:8080/1.1/a[b]/c~d.json";
        std::uniform_int_distribution<int> entries(0, 8);
        std::string previous = "n";
        for (int e = entries(rng); e > 0; --e) {
            std::string name;
            switch (rng() % 4) {
            // A name that extends the previous one tests the sort of a name against its own
            // prefix.
            case 0: name = previous + randomText(rng, 2); break;  // a name that extends another
            case 1: name = "status"; break;
            default: name = randomText(rng, 6); break;
            }
            // randomText can return an empty string, so an empty name becomes "x".
            if (name.empty()) name = "x";
            // Because entries are assigned by name, a repeated name overwrites the earlier value.
            previous = name;
            switch (rng() % 4) {
            // The value lies between -500 and 99499.
            case 0: c.parameters[name] = static_cast<std::int64_t>(rng() % 100000) - 500; break;
            case 1: c.parameters[name] = (rng() % 2) == 0; break;
            default: c.parameters[name] = randomText(rng, 12); break;
            }
        }
        c.parameters["oauth_nonce"] = randomText(rng, 5);
        c.parameters["oauth_consumer_key"] = "ck" + randomText(rng, 3);
        c.consumerSecret = randomText(rng, 8);
        // About a third of the cases have an empty token secret, which is signed as having no
        // token.
        c.tokenSecret = rng() % 3 == 0 ? std::string{} : randomText(rng, 8);
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(OAuthSignature, AgreesWithOAuthlibOnRandomParameterSets) {
    const auto cases = randomCases(400);
    const auto dir = test::TempHome::path();
    const auto input = dir / "oauth_cases.txt";
    {
        std::ofstream out(input);
        for (const auto& c : cases) {
            // Each hex field gets an 'x' prefix so that an empty value still forms a field and
            // split() keeps the field positions; the script strips the 'x' before decoding.
            out << rawValue(c.method) << " x" << test::hexEncoded(c.url) << " x"
                << test::hexEncoded(c.consumerSecret) << " x" << test::hexEncoded(c.tokenSecret) << ' '
                << c.parameters.size();
            for (const auto& [name, value] : c.parameters) {
                // Values go over as their text form, so oauthlib signs the same strings that the
                // client does.
                out << " x" << test::hexEncoded(name) << " x" << test::hexEncoded(value.textForm());
            }
            out << '\n';
        }
    }
    const std::string output = test::runPython(
        "import sys\n"
        "from oauthlib.oauth1.rfc5849 import signature as s\n"
        "h = lambda t: bytes.fromhex(t.lstrip('x')).decode('utf-8')\n"
        "for line in open(sys.argv[1]):\n"
        "    f = line.split()\n"
        "    n = int(f[4])\n"
        "    params = [(h(f[5 + 2 * i]), h(f[6 + 2 * i])) for i in range(n)]\n"
        "    base = s.signature_base_string(f[0], h(f[1]), s.normalize_parameters(params))\n"
        "    print(s.sign_hmac_sha1(base, h(f[2]), h(f[3])))\n",
        input.string());
    // Stops here when running the script already recorded a failure, before any lines are
    // compared.
    ASSERT_FALSE(HasFailure());

    std::istringstream lines(output);
    std::string expected;
    for (const auto& c : cases) {
        // The output has one line per case, in the order the cases were written.
        ASSERT_TRUE(std::getline(lines, expected));
        OAuthClient client("unused", c.consumerSecret);
        std::optional<Credential::OAuthAccessToken> token;
        // An empty token secret maps to no token, so the key ends in a lone '&', as oauthlib's
        // does with an empty token secret.
        if (!c.tokenSecret.empty()) token = Credential::OAuthAccessToken("t", c.tokenSecret);
        // On a mismatch the client's base string is shown, so the case can be compared by hand.
        EXPECT_EQ(client.oauthSignature(c.method, c.url, c.parameters, token), expected)
            << oauthSignatureBaseString(c.method, c.url, c.parameters);
    }
}

}  // namespace
}  // namespace qf

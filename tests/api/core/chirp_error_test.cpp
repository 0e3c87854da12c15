/*
 * Checks how a ChirpError describes itself and how it converts to a PlatformError. Each
 * ErrorKind's description names its case and, where there is one, its payload fields, and a
 * ChirpError wraps that text in brackets before " - " and its message. The payload accessors
 * return non-null only for the matching case. Every conversion to PlatformError gives the same
 * domain, code 1, empty userInfo and a generic localized description that leaves the message out.
 */
#include "api/core/chirp_error.h"

#include <gtest/gtest.h>

namespace qf {
namespace {

using Kind = ChirpError::ErrorKind;

TEST(ChirpError, DescribesItsKindAndMessage) {
    struct Case {
        Kind kind;
        std::string kindText;
    };
    // Header pairs print in the order given, joined by ", ", and an empty header map prints as
    // "[:]".
    const std::vector<Case> cases = {
        {Kind::responseError(-1), "responseError(code: -1)"},
        {Kind::responseError(89), "responseError(code: 89)"},
        {Kind::urlResponseError(404, {}, 34), "urlResponseError(status: 404, headers: [:], errorCode: 34)"},
        {Kind::urlResponseError(401, {{"Content-Type", "application/json"}, {"X-A", "b"}}, -1),
         "urlResponseError(status: 401, headers: [Content-Type: application/json, X-A: b], errorCode: -1)"},
        {Kind::invalidAppOnlyBearerToken(), "invalidAppOnlyBearerToken"},
        {Kind::invalidJSONResponse(), "invalidJSONResponse"},
        {Kind::badOAuthResponse(), "badOAuthResponse"},
        {Kind::jsonParseError(), "jsonParseError"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind.description(), c.kindText);
        // Even an empty message keeps the " - " separator after the bracketed kind.
        EXPECT_EQ(ChirpError("", c.kind).description(), "[" + c.kindText + "] - ");
    }
    EXPECT_EQ(ChirpError("Bad OAuth response received from server", Kind::badOAuthResponse()).description(),
              "[badOAuthResponse] - Bad OAuth response received from server");
}

TEST(ChirpError, CarriesPayloadsAndPlatformIdentity) {
    const ChirpError error("HTTP Status 404: Not Found", Kind::urlResponseError(404, {{"a", "b"}}, 34));
    EXPECT_EQ(error.kind.kind(), Kind::Case::urlResponseError);
    ASSERT_NE(error.kind.urlResponseErrorPayload(), nullptr);
    EXPECT_EQ(error.kind.urlResponseErrorPayload()->status, 404);
    EXPECT_EQ(error.kind.urlResponseErrorPayload()->errorCode, 34);
    // The accessor for a different case returns null rather than the other case's payload.
    EXPECT_EQ(error.kind.responseErrorPayload(), nullptr);
    EXPECT_EQ(ChirpError::errorDomain, "Quillframe.ChirpError");
    EXPECT_EQ(ChirpError::errorCode, 1);
    EXPECT_EQ(error, error);
    for (const ChirpError& any :
         {error, ChirpError("", Kind::badOAuthResponse()), ChirpError("x", Kind::responseError(7))}) {
        const PlatformError converted = toPlatformError(any);
        EXPECT_EQ(converted.domain, "Quillframe.ChirpError");
        EXPECT_EQ(converted.code, 1);
        EXPECT_TRUE(converted.userInfo.empty());
        EXPECT_EQ(converted.localizedDescription,
                  "The operation couldn\u2019t be completed. (Quillframe.ChirpError error 1.)");
        if (!any.message.empty()) {
            // Each non-empty message is checked to be absent from the platform description.
            EXPECT_EQ(converted.localizedDescription.find(any.message), std::string::npos) << any.message;
        }
    }
    static_assert(ConvertibleToPlatformError<ChirpError>);
    EXPECT_NE(error, ChirpError("x", Kind::jsonParseError()));
}

}  // namespace
}  // namespace qf

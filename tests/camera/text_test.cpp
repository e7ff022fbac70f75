// The camera link's text helpers: JSON string escaping, the credential mask, the translation of
// the HTTP library's error numbers and the client factory's refusals.
#include <gtest/gtest.h>

#include "camera/CredentialMask.h"
#include "camera/HttpSupport.h"
#include "camera/JsonText.h"

namespace {

TEST(JsonStringLiteral, EscapesOnlyWhatJsonNeeds) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", "\"\""},
        {"SID_0001", "\"SID_0001\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line\nfeed\ttab\r", "\"line\\nfeed\\ttab\\r\""},
        {std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""},
        {"caf\xc3\xa9 \xe4\xb8\xad/", "\"caf\xc3\xa9 \xe4\xb8\xad/\""},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonStringLiteral(c.in), c.out) << c.in;
}

TEST(CredentialMask, MasksTheThreeKeysWhereverTheyStand) {
    const std::string m = kCredentialMask;
    // An escaped quote does not end a value, a bare value ends at the comma, and a string cut
    // short is masked to the end without gaining a closing quote. An empty value is masked too,
    // but a key with no colon after it is left alone.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {R"({"name":"camera.listFiles","parameters":{"sessionId":"S1","entryCount":5}})",
         R"({"name":"camera.listFiles","parameters":{"sessionId":")" + m + R"(","entryCount":5}})"},
        {"\"_auth\": \"code\\\"x\",\n  \"timeout\":200", "\"_auth\": \"" + m + "\",\n  \"timeout\":200"},
        {R"({"results":{"authCode":"A","authType":1}})",
         R"({"results":{"authCode":")" + m + R"(","authType":1}})"},
        {R"("sessionId":bare,"x":1)", R"("sessionId":)" + m + R"(,"x":1)"},
        {R"("sessionId":"cut)", R"("sessionId":")" + m},
        {R"("sessionId" is a word)", R"("sessionId" is a word)"},
        {R"({"_auth":"","sessionId":"B"})", R"({"_auth":")" + m + R"(","sessionId":")" + m + R"("})"},
    };
    for (const auto& c : cases) EXPECT_EQ(maskCredentials(c.in), c.out) << c.in;
}

TEST(LoggableBody, DropsControlsMasksAndCuts) {
    const std::string m = kCredentialMask;
    // This is kLoggedBodyBytes + 5 bytes long: the two-byte character starts on the last byte
    // allowed, so the cut moves back by one. The suffix reports the full length, not the length
    // kept.
    const std::string longBody = std::string(kLoggedBodyBytes - 1, 'a') + "\xc3\xa9tail";
    // Only the escape byte of a colour sequence goes, so "[31m" stays as text. U+009B is dropped
    // as both of its bytes, while U+00A0, which shares its lead byte, is kept.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {R"({"state":"done"})", R"({"state":"done"})"},
        {"a\x1b[31mred\x1b[0m\r\nnext\x07\x7f", "a[31mred[0mnext"},
        {"c1 \xc2\x9b"
         "2J and \xc2\xa0 kept",
         "c1 2J and \xc2\xa0 kept"},
        // A control inside a key does not hide the value from the mask.
        {"{\"session\x01Id\":\"S\"}", "{\"sessionId\":\"" + m + "\"}"},
        {std::string(kLoggedBodyBytes, 'b'), std::string(kLoggedBodyBytes, 'b')},
        // Cut before the two-byte character that would straddle the limit.
        {longBody,
         std::string(kLoggedBodyBytes - 1, 'a') + "... (" + std::to_string(longBody.size()) + " bytes)"},
    };
    for (const auto& c : cases) EXPECT_EQ(loggableBody(c.in), c.out) << c.in;
}

TEST(HttpErrorNumber, EveryInstalledEnumeratorHasTheNumberCallersSee) {
    using E = httplib::Error;
    // The numbers are spelled out instead of cast from the enumerators, so a library that reorders
    // them cannot shift what callers compare against. No row expects 11.
    const std::pair<E, int> cases[] = {
        {E::Success, 0},
        {E::Unknown, 1},
        {E::Connection, 2},
        {E::BindIPAddress, 3},
        {E::Read, 4},
        {E::Write, 5},
        {E::ExceedRedirectCount, 6},
        {E::Canceled, 7},
        {E::SSLConnection, 8},
        {E::SSLLoadingCerts, 9},
        {E::SSLServerVerification, 10},
        {E::UnsupportedMultipartBoundaryChars, 12},
        {E::Compression, 13},
        {E::ConnectionTimeout, 14},
    };
    for (const auto& [error, number] : cases)
        EXPECT_EQ(httpErrorNumber(error), number) << httplib::to_string(error);
}

// Creating a client does not connect, so nothing has to listen at the two accepted addresses.
// Refusal is a null client plus a message.
TEST(MakeHttpClient, RefusesWhatTheLibraryWouldThrowOn) {
    std::string error;
    EXPECT_NE(makeHttpClient("http://127.0.0.1:8080", error), nullptr);
    EXPECT_NE(makeHttpClient("https://localhost", error), nullptr);
    // Covers unsupported schemes, a missing scheme, an empty address and a port too large for a
    // 32-bit int.
    for (const char* address :
         {"ftp://127.0.0.1", "file:///etc", "127.0.0.1:80", "", "http://127.0.0.1:99999999999"}) {
        // Emptied each round, so a message left by the previous address cannot satisfy the check.
        error.clear();
        EXPECT_EQ(makeHttpClient(address, error), nullptr) << address;
        EXPECT_FALSE(error.empty()) << address;
    }
}

}  // namespace

/*
 * Checks the URL filter and the form encoding on plain strings, without opening a connection. A
 * table of URLs goes through HttpClient::isAllowedUrl together with the reason it gives, and
 * urlEncode and formEncode are compared with exact expected output.
 */
#include <gtest/gtest.h>

#include "platform/http.h"

using platform::HttpClient;

namespace {

struct UrlCase {
    const char* url;
    bool allowed;
};

TEST(HttpUrlPolicy, HttpsAnywherePlainHttpOnlyToLoopback) {
    const UrlCase cases[] = {
        {"https://example.com/webserver/Vantor_Server.php?command=getPlayer&id=7", true},
        {"HTTPS://Example.COM/", true},
        {"https://10.0.0.1:8443/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.1.2.3/", true},
        {"http://localhost/", true},
        {"http://LocalHost:99/", true},
        {"http://[::1]:8080/", true},
        {"http://example.com/", false},
        {"http://10.0.0.1/", false},
        {"http://192.168.1.1/", false},
        {"http://0.0.0.0/", false},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"http://127.0.0.1@example.com/", false},  // user name, not host
        {"http://[::2]/", false},
        {"http://[::ffff:127.0.0.1]/", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/file", false},
        {"ftps://example.com/file", false},
        {"gopher://127.0.0.1/", false},
        {"dict://127.0.0.1/", false},
        {"ws://127.0.0.1/", false},
        {"javascript:alert(1)", false},
        {"//example.com/", false},
        {"example.com", false},
        {"https://", false},
        {"https://exa mple.com/", false},
        {"https://example.com/\r\nX-Injected: 1", false},
        {"", false},
    };
    for (const UrlCase& c : cases) {
        // The marker shows that an allowed URL leaves the caller's string alone.
        std::string why = "untouched";
        EXPECT_EQ(HttpClient::isAllowedUrl(c.url, &why), c.allowed) << c.url;
        if (c.allowed) {
            EXPECT_EQ(why, "untouched") << c.url;
        } else {
            EXPECT_FALSE(why.empty()) << c.url;
            // The reason must stay on one line even when the URL itself contains line breaks.
            EXPECT_EQ(why.find('\n'), std::string::npos) << c.url;
        }
    }
    EXPECT_FALSE(HttpClient::isAllowedUrl("file:///etc/passwd"));  // no reason asked for
}

TEST(HttpUrlPolicy, ReasonNamesTheProblem) {
    std::string why;
    EXPECT_FALSE(HttpClient::isAllowedUrl("ftp://example.com/", &why));
    EXPECT_NE(why.find("ftp"), std::string::npos) << why;
    EXPECT_FALSE(HttpClient::isAllowedUrl("http://example.com/", &why));
    EXPECT_NE(why.find("example.com"), std::string::npos) << why;
}

TEST(HttpEncoding, UrlEncodeKeepsOnlyUnreservedCharacters) {
    // A space becomes %20 and not +, and encoding works byte by byte, so the two UTF-8 bytes C3 A9
    // turn into %C3%A9.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"abcXYZ019-._~", "abcXYZ019-._~"},
        {"a b", "a%20b"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"100%", "100%25"},
        {"?/#[]@!$'()*,;:", "%3F%2F%23%5B%5D%40%21%24%27%28%29%2A%2C%3B%3A"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"\r\n", "%0D%0A"},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(platform::urlEncode(text), encoded) << text;
    // The explicit length keeps the zero byte in the text; a plain C string would end after the a.
    EXPECT_EQ(platform::urlEncode(std::string_view("a\0b", 3)), "a%00b");
}

TEST(HttpEncoding, FormEncodeJoinsEncodedPairs) {
    EXPECT_EQ(platform::formEncode({}), "");
    // Only the separators stay as literal = and &; those inside names and values are encoded. An
    // empty value keeps its =.
    EXPECT_EQ(platform::formEncode({{"name", "Lily & Tom"}, {"k=v", ""}}), "name=Lily%20%26%20Tom&k%3Dv=");
}

}  // namespace

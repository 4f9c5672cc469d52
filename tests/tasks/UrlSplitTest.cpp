#include "tasks/http/UrlSplit.h"

#include <gtest/gtest.h>

namespace quietmon {
namespace {

HttpTarget target(HttpScheme scheme, int port, std::string host, std::string path, std::string user = {},
                  std::string password = {}) {
    return {scheme, port, std::move(user), std::move(password), std::move(host), std::move(path)};
}

TEST(UrlSplitSchemes, EachSchemeBringsItsOwnPort) {
    EXPECT_EQ(splitUrl("http://radio.example/status"),
              target(HttpScheme::Http, 80, "radio.example", "/status"));
    EXPECT_EQ(splitUrl("https://radio.example/status"),
              target(HttpScheme::Https, 443, "radio.example", "/status"));
    EXPECT_EQ(splitUrl("ftp://files.example/pub/alarm.txt"),
              target(HttpScheme::Ftp, 21, "files.example", "/pub/alarm.txt"));
}

TEST(UrlSplitSchemes, TheSchemeIsMatchedWithoutRegardToLetterCase) {
    EXPECT_EQ(splitUrl("HTTPS://radio.example/").scheme, HttpScheme::Https);
    EXPECT_EQ(splitUrl("Ftp://files.example/").scheme, HttpScheme::Ftp);
    EXPECT_EQ(splitUrl("hTTp://radio.example/"), target(HttpScheme::Http, 80, "radio.example", "/"));
}

TEST(UrlSplitSchemes, AnAddressWithoutASchemeIsTakenAsHttp) {
    EXPECT_EQ(splitUrl("radio.example/status"), target(HttpScheme::Http, 80, "radio.example", "/status"));
}

TEST(UrlSplitSchemes, AnotherUrlInsideTheAddressChangesNeitherSchemeNorHost) {
    EXPECT_EQ(splitUrl("http://radio.example/cb?to=https://other.example/x"),
              target(HttpScheme::Http, 80, "radio.example", "/cb?to=https://other.example/x"));
    EXPECT_EQ(splitUrl("https://radio.example/cb?to=http://other.example/x"),
              target(HttpScheme::Https, 443, "radio.example", "/cb?to=http://other.example/x"));
    EXPECT_EQ(splitUrl("http://radio.example/get?src=ftp://files.example/a"),
              target(HttpScheme::Http, 80, "radio.example", "/get?src=ftp://files.example/a"));
}

TEST(UrlSplitPorts, AHostNameAColon8080AndAPathGivePort8080AndThatPath) {
    EXPECT_EQ(splitUrl("http://radio.example:8080/path"),
              target(HttpScheme::Http, 8080, "radio.example", "/path"));
    EXPECT_EQ(splitUrl("radio.example:8080/path"), target(HttpScheme::Http, 8080, "radio.example", "/path"));
}

TEST(UrlSplitPorts, OneToFiveDigitsAreAPortAndSixAreNot) {
    EXPECT_EQ(splitUrl("http://h:1/").port, 1);
    EXPECT_EQ(splitUrl("http://h:65535/").port, 65535);
    EXPECT_EQ(splitUrl("http://h:99999/"), target(HttpScheme::Http, 99999, "h", "/"));
    EXPECT_EQ(splitUrl("http://h:123456/"), target(HttpScheme::Http, 80, "h:123456", "/"));
    EXPECT_EQ(splitUrl("https://h:/x"), target(HttpScheme::Https, 443, "h:", "/x"));
}

TEST(UrlSplitPorts, AColonAtTheVeryStartIsNoPort) {
    EXPECT_EQ(splitUrl("http://:8080/x"), target(HttpScheme::Http, 80, ":8080", "/x"));
}

TEST(UrlSplitPorts, TheDigitsRightAfterTheColonAreTakenAndTheRestStays) {
    EXPECT_EQ(splitUrl("http://h:81x/"), target(HttpScheme::Http, 81, "hx", "/"));
}

TEST(UrlSplitPorts, TheEncodedTimeInAQueryLeavesThePortAlone) {
    // "%time:" at 14:05:09, as the query encoding gives it.
    EXPECT_EQ(splitUrl("http://radio.example/status?t=%31%34%3A%30%35%3A%30%39"),
              target(HttpScheme::Http, 80, "radio.example", "/status?t=%31%34%3A%30%35%3A%30%39"));
}

TEST(UrlSplitPorts, AColonInThePathOrQueryIsNoPort) {
    EXPECT_EQ(splitUrl("http://radio.example/log?at=12:30"),
              target(HttpScheme::Http, 80, "radio.example", "/log?at=12:30"));
    EXPECT_EQ(splitUrl("http://radio.example:81/log?at=12:30"),
              target(HttpScheme::Http, 81, "radio.example", "/log?at=12:30"));
}

TEST(UrlSplitCredentials, UserAndPasswordBeforeTheAtSignAreTakenOutOfTheHost) {
    EXPECT_EQ(splitUrl("ftp://operator:s3cret@files.example/pub/a.txt"),
              target(HttpScheme::Ftp, 21, "files.example", "/pub/a.txt", "operator", "s3cret"));
    EXPECT_EQ(splitUrl("http://operator:s3cret@radio.example:8080/x"),
              target(HttpScheme::Http, 8080, "radio.example", "/x", "operator", "s3cret"));
}

TEST(UrlSplitCredentials, ADigitPasswordIsNotReadAsAPort) {
    EXPECT_EQ(splitUrl("http://operator:12345@radio.example/x"),
              target(HttpScheme::Http, 80, "radio.example", "/x", "operator", "12345"));
}

TEST(UrlSplitCredentials, ThePasswordRunsFromTheFirstColonToTheAtSign) {
    EXPECT_EQ(splitUrl("http://operator:a:b@radio.example/"),
              target(HttpScheme::Http, 80, "radio.example", "/", "operator", "a:b"));
    EXPECT_EQ(splitUrl("http://:only@radio.example/"),
              target(HttpScheme::Http, 80, "radio.example", "/", "", "only"));
}

TEST(UrlSplitCredentials, ThePasswordRunsToTheLastAtSignWhateverItHolds) {
    EXPECT_EQ(splitUrl("http://operator:p@ss@radio.example/"),
              target(HttpScheme::Http, 80, "radio.example", "/", "operator", "p@ss"));
    EXPECT_EQ(splitUrl("http://operator:pa/ss@radio.example/x"),
              target(HttpScheme::Http, 80, "radio.example", "/x", "operator", "pa/ss"));
    EXPECT_EQ(splitUrl("https://operator:a?b#c/@d@radio.example:8443?t=1"),
              target(HttpScheme::Https, 8443, "radio.example", "/?t=1", "operator", "a?b#c/@d"));
    EXPECT_EQ(splitUrl("http://me@example.org:pw@radio.example/"),
              target(HttpScheme::Http, 80, "radio.example", "/", "me@example.org", "pw"));
}

TEST(UrlSplitCredentials, AnAtSignWithoutAColonBeforeItStaysInTheHost) {
    EXPECT_EQ(splitUrl("http://operator@radio.example/"),
              target(HttpScheme::Http, 80, "operator@radio.example", "/"));
    EXPECT_EQ(splitUrl("http://radio.example/mail@home"),
              target(HttpScheme::Http, 80, "radio.example", "/mail@home"));
}

// An "@" after a ":" is the end of a password wherever it stands; one meant for the path is written %40.
TEST(UrlSplitCredentials, AnAtSignInThePathAfterAColonIsReadAsTheEndOfAPassword) {
    EXPECT_EQ(splitUrl("http://radio.example:8080/mail@home"),
              target(HttpScheme::Http, 80, "home", "", "radio.example", "8080/mail"));
    EXPECT_EQ(splitUrl("http://radio.example:8080/mail%40home"),
              target(HttpScheme::Http, 8080, "radio.example", "/mail%40home"));
}

TEST(UrlSplitQuery, TheQueryJoinsThePathAndNeverCountsForTheServerOrTheCredentials) {
    EXPECT_EQ(splitUrl("http://operator:s3cret@radio.example/status", "to=ops@other.example&t=12:30"),
              target(HttpScheme::Http, 80, "radio.example", "/status?to=ops@other.example&t=12:30",
                     "operator", "s3cret"));
    EXPECT_EQ(splitUrl("http://radio.example:8080", "to=ops@other.example"),
              target(HttpScheme::Http, 8080, "radio.example", "/?to=ops@other.example"));
    EXPECT_EQ(urlWithoutCredentials("http://operator:s3cret@radio.example/status", "to=ops@other.example"),
              "http://radio.example/status?to=ops@other.example");
}

TEST(UrlSplitHostAndPath, WithoutASlashThePathIsEmpty) {
    EXPECT_EQ(splitUrl("http://radio.example"), target(HttpScheme::Http, 80, "radio.example", ""));
    EXPECT_EQ(splitUrl("http://radio.example:8080"), target(HttpScheme::Http, 8080, "radio.example", ""));
    EXPECT_EQ(splitUrl(""), target(HttpScheme::Http, 80, "", ""));
}

TEST(UrlSplitHostAndPath, AQueryRightAfterTheHostAsksForTheRoot) {
    EXPECT_EQ(splitUrl("http://radio.example?name=Left"),
              target(HttpScheme::Http, 80, "radio.example", "/?name=Left"));
    EXPECT_EQ(splitUrl("http://radio.example:8080?t=%31"),
              target(HttpScheme::Http, 8080, "radio.example", "/?t=%31"));
}

TEST(UrlSplitHostAndPath, AFragmentRightAfterTheHostEndsTheHostToo) {
    EXPECT_EQ(splitUrl("http://radio.example#top"), target(HttpScheme::Http, 80, "radio.example", "/#top"));
}

TEST(UrlSplitHostAndPath, ThePathKeepsEverythingAsTyped) {
    EXPECT_EQ(splitUrl("http://radio.example/a%20b/c?x=1&y=%ZZ").path, "/a%20b/c?x=1&y=%ZZ");
}

TEST(UrlWithoutCredentials, NoByteOfTheUserOrThePasswordIsLeftAndAllElseStaysAsTyped) {
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://operator:s3cret@radio.example/status?n=Left", "http://radio.example/status?n=Left"},
        {"HTTPS://operator:s3cret@radio.example:08443?t=%31", "HTTPS://radio.example:08443?t=%31"},
        {"ftp://operator:a:b@files.example/pub/a.txt", "ftp://files.example/pub/a.txt"},
        {"operator:12345@radio.example/x", "radio.example/x"},
        {"http://:only@radio.example/", "http://radio.example/"},
        {"http://user:p@ss@host/", "http://host/"},
        {"http://user:pa/ss@host/", "http://host/"},
        {"http://us/er:pass@host:81/x", "http://host:81/x"},
        {"http://user:p@ss/w@rd@host/", "http://host/"},
        // A second URL in the query takes its "@" for the end of the password: written %40 it does not.
        {"http://operator:s3cret@radio.example/cb?to=http://u:p@other.example/", "http://other.example/"},
        {"http://operator:s3cret@radio.example/cb?to=http://u:p%40other.example/",
         "http://radio.example/cb?to=http://u:p%40other.example/"},
        // Nothing that the split takes for a user and a password: the URL as it was.
        {"http://operator@radio.example/mail@home", "http://operator@radio.example/mail@home"},
        {"http://radio.example:8080/log?at=12:30", "http://radio.example:8080/log?at=12:30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(urlWithoutCredentials(c.url), c.shown) << c.url;
}

} // namespace
} // namespace quietmon

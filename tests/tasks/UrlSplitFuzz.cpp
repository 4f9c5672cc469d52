// Feeds arbitrary text to the query URL split and checks what any split must hold; then builds
// scheme://USER:PASS@host/path from the same bytes and checks that no byte of USER or PASS reaches the
// form that is logged, and that a query after it changes nothing but the path.
#include "tasks/http/UrlSplit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <string_view>

namespace {

using quietmon::HttpTarget;

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool startsWithScheme(std::string_view url) {
    std::string start(url.substr(0, 8));
    for (char& c : start)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return start.starts_with("http://") || start.starts_with("https://") || start.starts_with("ftp://");
}

bool sameDestination(const HttpTarget& a, const HttpTarget& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port && a.path == b.path;
}

void checkAnyText(std::string_view url) {
    const HttpTarget target = quietmon::splitUrl(url);
    require(target.port >= 0 && target.port <= 99999);
    require(target.host.find_first_of("/?#") == std::string::npos);
    require(target.path.empty() || target.path.front() == '/');
    // Every piece comes from the text: nothing is made up or lost beyond the scheme, ":", "@" and port.
    require(target.user.size() + target.password.size() + target.host.size() + target.path.size() <=
            url.size() + 1);
    require(target.path.empty() ||
            url.find(std::string_view(target.path).substr(1)) != std::string_view::npos);

    // What the log shows is the URL's start and its end, names the same place, and carries no credentials.
    const std::string shown = quietmon::urlWithoutCredentials(url);
    require(shown.size() <= url.size());
    const std::size_t kept = url.size() - shown.size();
    bool cut = false;
    for (std::size_t head = 0; head <= 8 && head <= shown.size() && !cut; ++head)
        cut = url.substr(0, head) == std::string_view(shown).substr(0, head) &&
              url.substr(head + kept) == std::string_view(shown).substr(head);
    require(cut);
    const HttpTarget shownTarget = quietmon::splitUrl(shown);
    // Without a scheme of its own, what follows the "@" may start with one.
    require(!startsWithScheme(url) || sameDestination(shownTarget, target));
    require(shownTarget.user.empty() && shownTarget.password.empty());
    require(quietmon::urlWithoutCredentials(shown) == shown);
}

std::string hostFrom(const std::string& bytes) {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789.-";
    std::string host = "h";
    for (const char c : bytes)
        host += alphabet[static_cast<unsigned char>(c) % alphabet.size()];
    return host;
}

// A secret that the rest of the URL holds anyway proves nothing by its absence or presence.
void requireAbsent(const std::string& secret, const std::string& shown, const std::string& withoutSecrets) {
    if (!secret.empty() && withoutSecrets.find(secret) == std::string::npos)
        require(shown.find(secret) == std::string::npos);
}

void checkBuiltUrl(FuzzedDataProvider& data) {
    static constexpr const char* schemes[] = {"http://", "https://", "ftp://", "HTTPS://"};
    const std::string scheme = schemes[data.ConsumeIntegralInRange<std::size_t>(0, 3)];
    const std::string user = data.ConsumeRandomLengthString(64);
    const std::string password = data.ConsumeRandomLengthString(64);
    const std::string host = hostFrom(data.ConsumeRandomLengthString(32));
    const bool withPort = data.ConsumeBool();
    const int port = data.ConsumeIntegralInRange(1, 65535);
    static constexpr char pathStarts[] = {'/', '?', '#'};
    std::string path;
    if (data.ConsumeBool()) {
        path = std::string(1, pathStarts[data.ConsumeIntegralInRange<std::size_t>(0, 2)]);
        // An "@" of a path behind credentials is written %40.
        for (const char c : data.ConsumeRemainingBytesAsString())
            path += c == '@' ? std::string("%40") : std::string(1, c);
    }
    const std::string server = withPort ? host + ":" + std::to_string(port) : host;

    const std::string url = scheme + user + ":" + password + "@" + server + path;
    const std::string expected = scheme + server + path;
    const std::string shown = quietmon::urlWithoutCredentials(url);
    requireAbsent(user, shown, expected);
    requireAbsent(password, shown, expected);
    require(shown == expected);

    const HttpTarget target = quietmon::splitUrl(url);
    require(target.user + ":" + target.password == user + ":" + password);
    // The query after the address, "@" and all, changes nothing but the path.
    const std::string query = "to=" + user + "@" + password;
    const HttpTarget withQuery = quietmon::splitUrl(url, query);
    require(withQuery.user == target.user && withQuery.password == target.password &&
            withQuery.host == target.host && withQuery.port == target.port);
    require(withQuery.path == (target.path.empty() ? "/" : target.path) + "?" + query);
    require(target.host == host);
    require(!withPort || target.port == port);
    require(target.path == (path.empty() || path.front() == '/' ? path : "/" + path));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    checkAnyText(std::string_view(reinterpret_cast<const char*>(bytes), size));
    FuzzedDataProvider data(bytes, size);
    checkBuiltUrl(data);
    return 0;
}

/*
 * Picks the newest usable release out of an appcast and orders dotted versions. newestAppcastItem
 * walks rss, then each channel, then each item, and readItem keeps each item's first present
 * version and first valid web page; items lacking either are dropped. compareVersions, built on
 * componentsOf, chooses among the rest and also compares the feed's version with the running one.
 */
#include "app/updates/appcast.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <cctype>
#include <vector>

namespace qf {
namespace {

// One dotted part split at its first non-digit: "10rc1" gives number 10 and rest "rc1"; a missing
// part compares as number 0 with no rest.
struct Component {
    unsigned long long number = 0;
    std::string_view rest;
};

// Splits at every dot, so "" yields one component {0, ""}; a part starting with letters, such as
// "beta", is number 0 with rest "beta".
std::vector<Component> componentsOf(std::string_view version) {
    std::vector<Component> components;
    while (true) {
        const auto dot = version.find('.');
        const std::string_view part = version.substr(0, dot);
        Component component;
        std::size_t digits = 0;
        while (digits < part.size() && std::isdigit(static_cast<unsigned char>(part[digits]))) {
            component.number = component.number * 10 + static_cast<unsigned>(part[digits] - '0');
            ++digits;
        }
        component.rest = part.substr(digits);
        components.push_back(component);
        if (dot == std::string_view::npos) break;
        version.remove_prefix(dot + 1);
    }
    return components;
}

// Only an absolute http or https URL with a host passes; text that strict parsing rejects fails.
bool isWebPage(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// The version and page of one <item>; the reader stands on its start.
AppcastItem readItem(QXmlStreamReader& xml) {
    QString shortVersion, version, link, enclosureShortVersion, enclosureVersion, enclosureURL;
    // The loop stops at the item's end tag. name() is the local name, so a prefixed version
    // element still matches, while a link in any namespace is skipped.
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("enclosure")) {
            const auto attributes = xml.attributes();
            for (const auto& attribute : attributes) {
                if (attribute.name() == QLatin1String("shortVersionString")) {
                    enclosureShortVersion = attribute.value().toString().trimmed();
                } else if (attribute.name() == QLatin1String("version")) {
                    enclosureVersion = attribute.value().toString().trimmed();
                } else if (attribute.name() == QLatin1String("url")) {
                    enclosureURL = attribute.value().toString().trimmed();
                }
            }
            xml.skipCurrentElement();
        } else if (name == QLatin1String("shortVersionString")) {
            shortVersion = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == QLatin1String("version")) {
            version = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (name == QLatin1String("link") && xml.namespaceUri().isEmpty()) {
            link = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else {
            xml.skipCurrentElement();
        }
    }
    AppcastItem item;
    // Preference: the item's shortVersionString, then its version, then the enclosure's two
    // attributes; the first non-empty one wins.
    for (const QString* candidate : {&shortVersion, &version, &enclosureShortVersion, &enclosureVersion}) {
        if (!candidate->isEmpty()) {
            item.version = candidate->toStdString();
            break;
        }
    }
    // A link that is not a web page falls through to the enclosure's url instead of failing the
    // item.
    for (const QString* candidate : {&link, &enclosureURL}) {
        if (isWebPage(*candidate)) {
            item.pageURL = candidate->toStdString();
            break;
        }
    }
    return item;
}

}  // namespace

int compareVersions(std::string_view a, std::string_view b) {
    const auto left = componentsOf(a);
    const auto right = componentsOf(b);
    // Traced for "1.2b" against "1.2": both first parts are 1; at the second, both numbers are 2
    // and only the left has text, so the result is -1.
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const Component l = i < left.size() ? left[i] : Component{};
        const Component r = i < right.size() ? right[i] : Component{};
        if (l.number != r.number) return l.number < r.number ? -1 : 1;
        if (l.rest.empty() != r.rest.empty()) return l.rest.empty() ? 1 : -1;  // "2b" comes before "2"
        if (const int text = l.rest.compare(r.rest); text != 0) return text < 0 ? -1 : 1;
    }
    return 0;
}

std::variant<AppcastItem, AppcastError> newestAppcastItem(std::string_view feed) {
    QXmlStreamReader xml(QByteArray(feed.data(), static_cast<qsizetype>(feed.size())));
    // The first start element must be rss; the message tells a parse failure apart from some other
    // document.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss")) {
        return AppcastError{xml.hasError()
                                ? "The update feed is not well-formed XML: " + xml.errorString().toStdString()
                                : "The update feed is not an RSS feed."};
    }
    std::optional<AppcastItem> newest;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel")) {
            xml.skipCurrentElement();
            continue;
        }
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("item")) {
                xml.skipCurrentElement();
                continue;
            }
            AppcastItem item = readItem(xml);
            if (item.version.empty() || item.pageURL.empty()) continue;
            // Only a strictly greater version replaces the current pick, so between equal versions
            // the earlier item stays.
            if (!newest || compareVersions(item.version, newest->version) > 0) newest = std::move(item);
        }
    }
    // Checked after the walk, so a parse error anywhere, even after usable items, rejects the
    // whole feed.
    if (xml.hasError()) {
        return AppcastError{"The update feed is not well-formed XML: " + xml.errorString().toStdString()};
    }
    if (!newest) return AppcastError{"The update feed names no release."};
    return *newest;
}

}  // namespace qf

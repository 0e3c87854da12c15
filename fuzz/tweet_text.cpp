// The tweet-text functions on any UTF-16 text (the input's bytes in pairs,
// low byte first). Every entity lies inside the text; the extractors return
// their entities in text order without overlap; each URL counts at the
// length given for it.

#include <string>

#include "fuzz_support.h"
#include "tweettext/tweet_text.h"

namespace {

using qf::TweetText;
using qf::TweetTextEntity;
using qf::fuzz::check;

void checkEntities(const std::vector<TweetTextEntity>& entities, std::size_t textLength, bool ordered) {
    std::uint64_t end = 0;
    for (const auto& entity : entities) {
        check(entity.range.length > 0, "an entity is not empty");
        check(entity.range.end() <= textLength, "an entity lies inside the text");
        if (ordered) {
            check(entity.range.location >= end, "entities come in text order without overlap");
        }
        end = entity.range.end();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::u16string_view view(text);

    const auto urls = TweetText::URLsInText(view);
    checkEntities(urls, text.size(), true);
    checkEntities(TweetText::entitiesInText(view), text.size(), true);
    checkEntities(TweetText::hashtagsInText(view, true), text.size(), true);
    checkEntities(TweetText::symbolsInText(view, true), text.size(), true);
    checkEntities(TweetText::mentionsOrListsInText(view), text.size(), true);
    checkEntities(TweetText::mentionedScreenNamesInText(view), text.size(), true);
    if (const auto replied = TweetText::repliedScreenNameInText(view)) {
        checkEntities({*replied}, text.size(), true);
    }

    // Each URL of the (normalised) text counts at the length given for it.
    const std::uint64_t withoutURLs = TweetText::tweetLength(view, 0, 0);
    const std::uint64_t urlCount = TweetText::tweetLength(view, 1, 1) - withoutURLs;
    check(TweetText::tweetLength(view, 1, 1) >= withoutURLs, "a URL never counts less than nothing");
    check(TweetText::tweetLength(view, 23, 23) == withoutURLs + 23 * urlCount,
          "each URL counts at its given length");
    check(TweetText::remainingCharacterCount(view) ==
              TweetText::maxTweetLength - static_cast<std::int64_t>(TweetText::tweetLength(view)),
          "the remaining count is what the length leaves");
    return 0;
}

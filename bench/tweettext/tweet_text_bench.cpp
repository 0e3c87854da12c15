// Tweet length per call: a typical tweet, a mixed-script text, the real
// tweets of the shared twitter.json sample, 20,000-character worst cases
// (each must stay well under 100 ms) and the costliest known text of 1,000
// characters. The peer is the floor any counter pays: ICU's NFC
// normalisation and a code-point count of the same text.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "support/temp_home.h"
#include "tweettext/tweet_text.h"
#include "tweettext/tweet_text_test_support.h"

namespace {

using qf::TweetText;
using qf::test::repeat;

std::u16string fromUtf8(const std::string& text) {
    const icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

// 140 characters with an http and an https URL.
const std::u16string kTypical =
    u"New video from the trip: https://example.com/videos/2016/summer-trip?ref=tw and the "
    u"photos at http://photos.example.org/album/42 #travel2016";

// 280 characters of Latin, Cyrillic, Japanese and Arabic, with an emoji, a
// mention, a hashtag and a URL.
const std::u16string kMixed = [] {
    std::u16string text =
        u"Morning in Kyoto \u4EAC\u90FD\u306E\u671D\u306F\u9759\u304B\u3067\u3059 "
        u"\u041F\u0440\u0438\u0432\u0435\u0442 \u0438\u0437 \u041C\u043E\u0441\u043A\u0432\u044B "
        u"\u0645\u0631\u062D\u0628\u0627 \U0001F600 @traveller #\u65C5\u884C "
        u"see example.com/trip caf\u00E9 na\u0308ive ";
    return repeat(text, 280);
}();

std::vector<std::u16string> sampleTweets() {
    std::vector<std::u16string> texts;
    std::string data;
    try {
        data = qf::test::readFile(qf::test::benchDataDir() / "twitter.json");
    } catch (const std::exception&) {
        return texts;
    }
    const nlohmann::json json = nlohmann::json::parse(data);
    for (const auto& status : json.at("statuses")) {
        texts.push_back(fromUtf8(status.at("text").get<std::string>()));
    }
    return texts;
}

void lengthOf(benchmark::State& state, const std::u16string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(TweetText::tweetLength(text));
    }
    state.SetLabel(std::to_string(TweetText::tweetLength(text)) + " counted");
}

void nfcCodePoints(benchmark::State& state, const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    const icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
    for (auto _ : state) {
        status = U_ZERO_ERROR;
        const icu::UnicodeString normalized = nfc->normalize(input, status);
        benchmark::DoNotOptimize(normalized.countChar32());
    }
}

void BM_TweetLength_Typical140(benchmark::State& state) { lengthOf(state, kTypical); }
void BM_Peer_NFCCodePoints_Typical140(benchmark::State& state) { nfcCodePoints(state, kTypical); }
void BM_TweetLength_MixedScript280(benchmark::State& state) { lengthOf(state, kMixed); }
void BM_Peer_NFCCodePoints_MixedScript280(benchmark::State& state) { nfcCodePoints(state, kMixed); }

void BM_EntitiesInText_Typical140(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(TweetText::entitiesInText(kTypical));
    }
}

void BM_TweetLength_SampleTweets(benchmark::State& state) {
    const std::vector<std::u16string> texts = sampleTweets();
    if (texts.empty()) {
        state.SkipWithError("twitter.json not found");
        return;
    }
    for (auto _ : state) {
        for (const std::u16string& text : texts) {
            benchmark::DoNotOptimize(TweetText::tweetLength(text));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
    state.SetLabel(std::to_string(texts.size()) + " tweets per iteration");
}

constexpr std::size_t kLong = 20000;

void BM_TweetLength_Long_CJK(benchmark::State& state) {
    lengthOf(state, repeat(u"\u4E2D\u6587\u5B57", kLong));
}
void BM_TweetLength_Long_CJKFinalDot(benchmark::State& state) {
    lengthOf(state, repeat(u"\u4E2D", kLong - 1) + u".");
}
void BM_TweetLength_Long_LatinNoDots(benchmark::State& state) { lengthOf(state, repeat(u"a", kLong)); }
void BM_TweetLength_Long_AtSigns(benchmark::State& state) { lengthOf(state, repeat(u"@", kLong)); }
void BM_TweetLength_Long_NumberSigns(benchmark::State& state) { lengthOf(state, repeat(u"#", kLong)); }
void BM_TweetLength_Long_OneLetterLabels(benchmark::State& state) { lengthOf(state, repeat(u"a.", kLong)); }
// One costly stretch: every start position scans to the end.
void BM_TweetLength_Long_UnderscoredLabels(benchmark::State& state) {
    lengthOf(state, repeat(u"a_", kLong - 3) + u".cc");
}
// Many stretches, each just short of a whole tick of the search bound.
void BM_TweetLength_Long_UnderscoredBlocks(benchmark::State& state) {
    std::u16string block = repeat(u"a_", static_cast<std::size_t>(state.range(0))) + u"a.cc ";
    lengthOf(state, repeat(block, kLong));
}
// Dotted text that holds no URL: abbreviations and version numbers, with
// and without blanks, then one URL at the end.
void BM_TweetLength_Long_DottedWords(benchmark::State& state) {
    lengthOf(state, repeat(u"ab.", kLong - 12) + u" example.com");
}
void BM_TweetLength_Long_VersionNumbers(benchmark::State& state) {
    lengthOf(state, repeat(u"1.2.3-rc.4.", kLong - 12) + u" example.com");
}
void BM_TweetLength_Long_Abbreviations(benchmark::State& state) {
    lengthOf(state, repeat(u"e.g. i.e. ", kLong - 12) + u" example.com");
}
// One URL after another, each ending where the next begins.
void BM_TweetLength_Long_OpenParenthesisPaths(benchmark::State& state) {
    lengthOf(state, repeat(u"a.co/(", kLong));
}
void BM_TweetLength_Long_EmptyQueries(benchmark::State& state) { lengthOf(state, repeat(u"a.com?", kLong)); }
void BM_TweetLength_Long_UnfinishedQueries(benchmark::State& state) {
    lengthOf(state, repeat(u"a.com?a=", kLong));
}
// Short candidates one after another in one run of labels joined by
// underscores, each read to the run's end: blocks of the given length,
// repeated.
void BM_TweetLength_Long_UnderscoreJoinedURLs(benchmark::State& state) {
    const std::u16string block = repeat(u"_a.co", static_cast<std::size_t>(state.range(0)));
    lengthOf(state, repeat(block + u" ", kLong));
}
// The costliest known text within the length the bound never cuts.
void BM_TweetLength_Thousand_UnderscoredLabels(benchmark::State& state) {
    lengthOf(state, repeat(u"a_", 997) + u".cc");
}
void BM_TweetLength_Long_ManyURLs(benchmark::State& state) {
    lengthOf(state, repeat(u"example.com ", kLong));
}
void BM_EntitiesInText_Long_CJK(benchmark::State& state) {
    const std::u16string text = repeat(u"\u4E2D\u6587\u5B57", kLong);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TweetText::entitiesInText(text));
    }
}
void BM_EntitiesInText_Long_AtSigns(benchmark::State& state) {
    const std::u16string text = repeat(u"@", kLong);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TweetText::entitiesInText(text));
    }
}

}  // namespace

BENCHMARK(BM_TweetLength_Typical140);
BENCHMARK(BM_Peer_NFCCodePoints_Typical140);
BENCHMARK(BM_TweetLength_MixedScript280);
BENCHMARK(BM_Peer_NFCCodePoints_MixedScript280);
BENCHMARK(BM_EntitiesInText_Typical140);
BENCHMARK(BM_TweetLength_SampleTweets);
BENCHMARK(BM_TweetLength_Long_CJK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_CJKFinalDot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_LatinNoDots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_AtSigns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_NumberSigns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_OneLetterLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_UnderscoredLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_UnderscoredBlocks)
    ->Arg(5)
    ->Arg(20)
    ->Arg(60)
    ->Arg(120)
    ->Arg(200)
    ->Arg(400)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_DottedWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_VersionNumbers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_Abbreviations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_OpenParenthesisPaths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_EmptyQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_UnfinishedQueries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_UnderscoreJoinedURLs)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(6000)
    ->Arg(kLong)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Thousand_UnderscoredLabels)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TweetLength_Long_ManyURLs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntitiesInText_Long_CJK)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EntitiesInText_Long_AtSigns)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

// Object specifiers evaluated against the scripting object model, through the
// get, set, count and exists events as a script sends them. Whatever the
// specifier: each event answers with a value or with one of the errors scripts
// are told of; exists agrees with get; what get answers as an asset's
// specifier names that asset again; count of every asset is the number of
// assets; a set that fails changes nothing, and none changes what names the
// asset's files.

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/scripting/object_model_events.h"
#include "app/scripting/object_specifier_resolver.h"
#include "fuzz_support.h"
#include "platform/core/system_log.h"

namespace {

using qf::EventDescriptor;
using qf::FourCharCode;
using qf::fourCharCode;
using qf::fuzz::check;
using qf::fuzz::Input;
using D = EventDescriptor;

// Deep enough to pass the resolver's limit of 16 levels.
constexpr int maximumDepth = 24;
// Every descriptor made for one input; keeps each run short.
constexpr int maximumValues = 400;

// Class codes offered for desired classes and type codes. With the form and ordinal tables below,
// most picks land on a code the model knows rather than on four random bytes.
constexpr std::array classes{fourCharCode("QFas"), fourCharCode("prop"), fourCharCode("capp"),
                             fourCharCode("docu"), fourCharCode("msng")};
constexpr std::array forms{fourCharCode("indx"), fourCharCode("ID  "), fourCharCode("name"),
                           fourCharCode("prop"), fourCharCode("rang"), fourCharCode("test")};
constexpr std::array ordinals{fourCharCode("all "), fourCharCode("firs"), fourCharCode("last")};

// Picks one of the n codes, or four raw input bytes when the pick is n. With the five classes, a
// pick of 5 out of 0..5 gives an arbitrary code.
template <std::size_t n>
FourCharCode codeFrom(Input& input, const std::array<FourCharCode, n>& codes) {
    const std::size_t pick = input.below(n + 1);
    return pick < n ? codes[pick] : input.integer<FourCharCode>();
}

// Like codeFrom, but over the model's asset property table, with raw bytes when the pick equals
// its size.
FourCharCode propertyCode(Input& input) {
    const auto& properties = qf::scripting::assetProperties;
    const std::size_t count = std::size(properties);
    const std::size_t pick = input.below(count + 1);
    return pick < count ? properties[pick].code : input.integer<FourCharCode>();
}

// Most significant byte first, so 0x41424344 gives the bytes 0x41, 0x42, 0x43, 0x44.
D::Bytes codeBytes(FourCharCode code) {
    return {static_cast<std::uint8_t>(code >> 24), static_cast<std::uint8_t>(code >> 16 & 0xFF),
            static_cast<std::uint8_t>(code >> 8 & 0xFF), static_cast<std::uint8_t>(code & 0xFF)};
}

// Builds descriptors from the input. names_ feeds text keys, so that name and ID forms often hit a
// real asset. made_ counts across every call for one input, so one Maker spans the get specifier
// and the set's data.
class Maker {
public:
    Maker(Input& input, std::vector<std::string> names) : input_(input), names_(std::move(names)) {}

    // Covers every width and signedness, plus the int64 minimum and -1 as edge values.
    D integer() {
        switch (input_.byte() % 8) {
        case 0: return D::integer(input_.integer<std::uint8_t>());
        case 1: return D::integer(input_.integer<std::int16_t>());
        // An int8 taken modulo 6 lies in -5..5, which gives small indexes that can hit real
        // assets, as well as zero and negatives.
        case 2: return D::integer(static_cast<std::int32_t>(static_cast<std::int8_t>(input_.byte()) % 6));
        case 3: return D::integer(input_.integer<std::int32_t>());
        case 4: return D::integer(input_.integer<std::uint32_t>());
        case 5: return D::integer(input_.integer<std::int64_t>());
        case 6: return D::integer(input_.integer<std::uint64_t>());
        default:
            return D::integer(input_.flag() ? std::numeric_limits<std::int64_t>::min() : std::int64_t{-1});
        }
    }

    // About names_.size() of every names_.size()+1 picks reuse a known name or ID. The rest are up
    // to 64 input bytes.
    D text() {
        const std::size_t pick = input_.below(names_.size() + 1);
        return D::text(pick < names_.size() ? names_[pick] : input_.text());
    }

    // Any descriptor, leaning towards what specifiers hold.
    D any(int depth) {
        // made_ goes up before the test. Once past the cap, every call returns an empty
        // descriptor, which also stops list and record recursion.
        if (++made_ > maximumValues) return D();
        switch (input_.byte() % 12) {
        case 0: return D();
        case 1: return text();
        case 2: return integer();
        case 3: return D::typeCode(codeFrom(input_, classes));
        case 4: return D::enumerated(codeFrom(input_, forms));
        case 5: return D::ordinal(codeFrom(input_, ordinals));
        case 6: return D::data(qf::DescType::property, codeBytes(propertyCode(input_)));
        case 7: return D::data(input_.integer<FourCharCode>(), codeBytes(input_.integer<FourCharCode>()));
        case 8: {
            D::List items;
            // Lists hold 0 to 3 items and stay empty at maximumDepth.
            for (std::size_t n = input_.below(4); n > 0 && depth < maximumDepth; --n)
                items.push_back(any(depth + 1));
            return D::list(std::move(items));
        }
        case 9: return D::record({{qf::Keyword::userFields, any(depth + 1)}});
        // Byte values 10 and 11 both lead here, so nesting specifiers is the likeliest single
        // choice.
        default: return specifier(depth);
        }
    }

    // An object specifier, with a key that suits its form more often than not.
    D specifier(int depth) {
        // Checks depth as well as the count, because specifier recurses into itself through its
        // container without passing through any.
        if (++made_ > maximumValues || depth >= maximumDepth) return D();
        const FourCharCode form = codeFrom(input_, forms);
        D key;
        // One time in four the key is any descriptor. Otherwise it is shaped for the form.
        switch (input_.byte() % 4) {
        case 0: key = any(depth + 1); break;
        default:
            if (form == fourCharCode("prop")) {
                // A property code is sent typed either as a property or as a type code.
                key = D::data(input_.flag() ? qf::DescType::property : qf::DescType::typeCode,
                              codeBytes(propertyCode(input_)));
            } else if (form == fourCharCode("indx")) {
                key = input_.flag() ? integer() : D::ordinal(codeFrom(input_, ordinals));
            } else {
                key = text();
            }
        }
        // && binds before ?:. So only a property-form specifier may ask for the property class
        // itself, and then only half the time.
        const FourCharCode want =
            form == fourCharCode("prop") && input_.flag() ? fourCharCode("prop") : codeFrom(input_, classes);
        // One in three specifiers has an empty container. Of the rest, one in eight holds an
        // arbitrary descriptor, and the others nest another specifier.
        D from =
            input_.byte() % 3 == 0 ? D() : (input_.byte() % 8 == 0 ? any(depth + 1) : specifier(depth + 1));
        D::Record fields{{qf::Keyword::desiredClass, D::typeCode(want)},
                         {qf::Keyword::container, std::move(from)},
                         {qf::Keyword::keyForm, D::enumerated(form)},
                         {qf::Keyword::keyData, std::move(key)}};
        // One time in sixteen, one of the four fields is dropped, chosen by below(4).
        if (input_.byte() % 16 == 0)
            fields.erase(fields.begin() + static_cast<std::ptrdiff_t>(input_.below(4)));
        // Typed as an object specifier, so the resolver treats it as one and not as a plain
        // record.
        return D::record(std::move(fields), qf::DescType::objectSpecifier);
    }

private:
    Input& input_;
    std::vector<std::string> names_;
    int made_ = 0;
};

// What a script can observe of the model.
struct Snapshot {
    // Each field a script can read of an asset. Defaulted equality compares all of them.
    struct Asset {
        std::string uniqueID, name, folder, media, description;
        qf::ScriptValue::Dictionary metadata, dataOptions;
        friend bool operator==(const Asset&, const Asset&) = default;
    };
    std::vector<Asset> assets;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;

    // Records assets in the application's order, so reordering counts as a change.
    explicit Snapshot(const qf::QFApplication& application) {
        for (const auto& asset : application.assets()) {
            assets.push_back({asset->uniqueID(), asset->name(), asset->folderLocation().string(),
                              asset->mediaExtension(), asset->descExtension(), asset->metadata(),
                              asset->dataOptions()});
        }
    }
    // Only metadata and data options may change.
    bool sameFiles(const Snapshot& other) const {
        // The two-range std::equal also fails on differing lengths, so adding or removing an asset
        // fails too.
        return std::equal(assets.begin(), assets.end(), other.assets.begin(), other.assets.end(),
                          [](const Asset& a, const Asset& b) {
                              return a.uniqueID == b.uniqueID && a.name == b.name && a.folder == b.folder &&
                                     a.media == b.media && a.description == b.description;
                          });
    }
};

// The only error numbers a get, set or exists may report.
bool isToldError(std::int32_t number) {
    constexpr std::array told{-1700, -1715, -1719, -1728, -10002, -10003};
    return std::find(told.begin(), told.end(), number) != told.end();
}

// Null when the reply carries no direct object.
const D* answerOf(const qf::ScriptingEvent& reply) { return reply.parameter(qf::Keyword::directObject); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Drops the model's log lines for the length of the run.
    const qf::ScopedSystemLogSink quiet([](std::string_view) {});
    Input input(data, size);
    // A fresh application and event manager for each input, so no state carries from one run to
    // the next.
    qf::QFApplication application;
    qf::EventManager events;
    qf::installObjectModelEventHandlers(events, application);

    // Two fixed names plus, for each inserted asset, its name and the uniqueID of the first listed
    // asset. Text keys drawn from this list can name real assets.
    std::vector<std::string> names{"quillframe-a", "quillframe-b"};
    for (std::size_t n = input.below(5); n > 0; --n) {
        // Half the names repeat one of the two fixed ones, so duplicate asset names get exercised.
        const std::string name = input.flag() ? names[input.below(2)] : "quillframe-" + input.text(8);
        // Varies the folder (one holds a space), the media extension, and whether a description
        // extension is set at all.
        application.insertInAssets(
            std::make_shared<qf::QFAsset>(name, input.flag() ? "/renders/" : "/my renders/",
                                          input.flag() ? "mov" : "mp4", input.flag() ? "" : "fcpxml"));
        names.push_back(name);
        names.push_back(application.assets().front()->uniqueID());
    }
    Maker maker(input, names);
    // Wraps the parameters in a record and dispatches them as an event of class "core" with the
    // given id.
    const auto send = [&](FourCharCode id, D::Record parameters) {
        return events.dispatch(
            qf::ScriptingEvent{fourCharCode("core"), id, D::record(std::move(parameters))});
    };

    // Half the runs start from a well-formed specifier, the others from any descriptor at all.
    const D specifier = input.flag() ? maker.specifier(0) : maker.any(0);
    const auto got = send(fourCharCode("getd"), {{qf::Keyword::directObject, specifier}});
    const auto exists = send(fourCharCode("doex"), {{qf::Keyword::directObject, specifier}});
    if (const auto error = got.errorNumber()) {
        check(isToldError(*error), "get fails only with an error scripts are told of");
        check(answerOf(got) == nullptr, "a failed get answers nothing");
        // These two errors mean nothing was found there, so exists must answer false. For any
        // other error, exists must refuse with the same number.
        if (*error == -1728 || *error == -1719) {
            check(answerOf(exists) != nullptr && *answerOf(exists) == D::boolean(false),
                  "what get finds nothing at does not exist");
        } else {
            check(exists.errorNumber() == error, "exists refuses what get refuses");
        }
    } else {
        check(answerOf(got) != nullptr, "a get answers");
        // An empty list is the one answer get can give for something that does not exist.
        const bool emptyList = answerOf(got)->listItems() != nullptr && answerOf(got)->listItems()->empty();
        check(!exists.errorNumber() && answerOf(exists) != nullptr &&
                  *answerOf(exists) == D::boolean(!emptyList),
              "what get reads exists, unless it is an empty list");
        // Only an object specifier is fed back. Getting it must give back the identical
        // descriptor.
        if (answerOf(got)->type() == qf::DescType::objectSpecifier) {
            const auto again = send(fourCharCode("getd"), {{qf::Keyword::directObject, *answerOf(got)}});
            check(!again.errorNumber() && answerOf(again) != nullptr && *answerOf(again) == *answerOf(got),
                  "an asset's specifier names the asset again");
        }
    }

    // The count asks for every asset of the class, with no container.
    const auto counted =
        send(fourCharCode("cnte"), {{fourCharCode("kocl"), D::typeCode(fourCharCode("QFas"))}});
    check(answerOf(counted) != nullptr &&
              *answerOf(counted) == D::integer(static_cast<std::int32_t>(application.assets().size())),
          "count of every asset is the number of assets");

    const Snapshot before(application);
    // The data comes from the same Maker. If the cap was reached while building the specifier, the
    // data is an empty descriptor.
    const auto set = send(fourCharCode("setd"),
                          {{qf::Keyword::directObject, specifier}, {qf::Keyword::data, maker.any(0)}});
    const Snapshot after(application);
    // Snapshots taken around the set let a failed set be held to no change at all.
    if (const auto error = set.errorNumber()) {
        check(isToldError(*error), "set fails only with an error scripts are told of");
        check(before == after, "a failed set changes nothing");
    }
    // Holds whether or not the set succeeded: only metadata and data options may differ.
    check(before.sameFiles(after), "no set changes what names the asset's files");
    return 0;
}

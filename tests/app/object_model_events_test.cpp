// The object-model events (get, set, count, exists) and the object specifiers
// they take, over a model of three assets, without a bus.

#include "app/scripting/object_model_events.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/scripting/object_specifier_resolver.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

using D = EventDescriptor;
using V = ScriptValue;

// The class under which `send` dispatches every event in these tests; `assetClass` is the class
// put in each asset specifier's 'want' and passed as 'kocl' when counting.
constexpr FourCharCode core = fourCharCode("core");
constexpr FourCharCode assetClass = fourCharCode("QFas");

// An object specifier. Its container is moved in, not copied (as a list of
// fields would be), so that deep ones are built in linear time.
D specifier(FourCharCode want, D from, FourCharCode form, D key) {
    // The four fields go in a fixed order (class, container, key form, key). The case without its
    // key drops the last field by slicing `end() - 1`, so keyData must stay last.
    D::Record fields;
    fields.reserve(4);
    fields.push_back({Keyword::desiredClass, D::typeCode(want)});
    fields.push_back({Keyword::container, std::move(from)});
    fields.push_back({Keyword::keyForm, D::enumerated(form)});
    fields.push_back({Keyword::keyData, std::move(key)});
    return D::record(std::move(fields), DescType::objectSpecifier);
}
// Index form with an integer key of whatever width the caller passes. The default container `D()`
// is the null descriptor, which the events read as the application. Passing another specifier as
// container builds chains such as an asset of an asset.
D assetAt(D::Integer index, D from = D()) {
    return specifier(assetClass, std::move(from), fourCharCode("indx"), D::integer(index));
}
D assetNamed(const std::string& name) {
    return specifier(assetClass, D(), fourCharCode("name"), D::text(name));
}
// Unique-ID form over the application. The key is text, and the refusals show that an integer key
// is rejected for this form.
D assetWithID(const std::string& id) { return specifier(assetClass, D(), fourCharCode("ID  "), D::text(id)); }
// Index form keyed by the ordinal 'all ' rather than an integer. The get answers a list with one
// item per asset, in model order.
D everyAsset() { return specifier(assetClass, D(), fourCharCode("indx"), D::ordinal(fourCharCode("all "))); }
// Copies the four characters of the literal into a property-typed data descriptor, leaving out the
// trailing NUL of the five-char array. The last get case shows a type-code key is accepted for
// this form too, while a text key is refused.
D property(const char (&code)[5], D of) {
    return specifier(fourCharCode("prop"), std::move(of), fourCharCode("prop"),
                     D::data(DescType::property,
                             {static_cast<std::uint8_t>(code[0]), static_cast<std::uint8_t>(code[1]),
                              static_cast<std::uint8_t>(code[2]), static_cast<std::uint8_t>(code[3])}));
}
// A record with a single userFields entry holding a flat list that alternates key and value. For
// example, `{"frames", "250", "title", "Take 2"}` is two pairs.
D userRecord(D::List items) { return D::record({{Keyword::userFields, D::list(std::move(items))}}); }
// What get answers for a property with no value, such as descFile of an asset without a
// description. Set also accepts it to clear a dictionary.
D missing() { return D::typeCode(fourCharCode("msng")); }

class ObjectModelEvents : public ::testing::Test {
protected:
    // Each test gets a fresh application and event manager, with the handlers installed before any
    // asset is inserted.
    ObjectModelEvents() {
        installObjectModelEventHandlers(events, application);
        // Newest first: take (mp4 with a description), then clip twice.
        for (const auto& [name, folder, media, desc] :
             {std::tuple{"quillframe-clip", "/renders/", "mov", ""},
              std::tuple{"quillframe-clip", "/my renders/", "mov", ""},
              std::tuple{"quillframe-take", "/renders/", "mp4", "fcpxml"}}) {
            // Each insertion lands at the front, as the comment above says. The clip in
            // "/renders/" goes in first and ends last; the take goes in last and ends at index 0.
            application.insertInAssets(std::make_shared<QFAsset>(name, folder, media, desc));
        }
        // Afterwards the model is take, the clip in "/my renders/", then the clip in "/renders/".
        // Every index used in the tests counts from this order.
        take = application.assets()[0];
        newerClip = application.assets()[1];
        olderClip = application.assets()[2];
        // The frame count is stored as an int32, yet the get case reads it back as the text "250".
        // Values are rendered as text on the way out.
        take->setMetadata({{"frames", V(V::Integer{std::int32_t{250}})}, {"title", V("Take 2")}});
    }

    // Wraps the parameters into the event's record and returns the reply. A failure shows up as
    // `errorNumber` and `errorString` on that reply, not as an exception.
    ScriptingEvent send(FourCharCode id, D::Record parameters) {
        return events.dispatch(ScriptingEvent{core, id, D::record(std::move(parameters))});
    }
    ScriptingEvent get(D of) { return send(fourCharCode("getd"), {{Keyword::directObject, std::move(of)}}); }
    ScriptingEvent exists(D of) {
        return send(fourCharCode("doex"), {{Keyword::directObject, std::move(of)}});
    }
    ScriptingEvent set(D of, D to) {
        return send(fourCharCode("setd"),
                    {{Keyword::directObject, std::move(of)}, {Keyword::data, std::move(to)}});
    }
    // Falls back to a fixed text so that a reply with no answer fails the comparison with a
    // readable value instead of dereferencing null.
    static D answer(const ScriptingEvent& reply) {
        const D* direct = reply.parameter(Keyword::directObject);
        return direct != nullptr ? *direct : D::text("(no answer)");
    }
    // The asset's own specifier as the model issues it. The end of the first test shows it keeps
    // naming the same asset after others are removed and inserted.
    static D specifierOf(const std::shared_ptr<QFAsset>& asset) {
        return asset->objectSpecifier()->descriptor();
    }

    // For the fixture's lifetime, log output goes to a sink that discards it, so the many refused
    // events in these tests write nothing.
    ScopedSystemLogSink quiet{[](std::string_view) {}};
    // Members are destroyed in reverse order, so `events`, whose handlers were installed for this
    // application, goes away before `application` does.
    QFApplication application;
    EventManager events;
    std::shared_ptr<QFAsset> take, newerClip, olderClip;
};

TEST_F(ObjectModelEvents, GetAnswersWhatEachFormOfSpecifierNames) {
    struct Case {
        const char* name;
        D specifier;
        D expected;
    };
    const Case cases[] = {
        {"the application", D(), D()},
        {"the model's own specifier", specifierOf(olderClip), specifierOf(olderClip)},
        {"by unique ID", assetWithID(newerClip->uniqueID()), specifierOf(newerClip)},
        {"by index, the first is the newest", assetAt(std::int32_t{1}), specifierOf(take)},
        {"by index of another width", assetAt(std::uint64_t{3}), specifierOf(olderClip)},
        {"by index from the end", assetAt(std::int16_t{-1}), specifierOf(olderClip)},
        {"by name, the first so named", assetNamed("quillframe-clip"), specifierOf(newerClip)},
        {"every asset", everyAsset(),
         D::list({specifierOf(take), specifierOf(newerClip), specifierOf(olderClip)})},
        {"name", property("pnam", assetAt(std::int32_t{1})), D::text("quillframe-take")},
        {"uniqueID", property("ID  ", assetAt(std::int32_t{2})), D::text(newerClip->uniqueID())},
        {"locationInfo, a user-defined record of texts", property("QFli", specifierOf(take)),
         userRecord({D::text("basename"), D::text("quillframe-take"), D::text("folder"),
                     D::text("file:///renders/"), D::text("hasDescription"), D::text("true"),
                     D::text("hasMedia"), D::text("true")})},
        {"locationInfo's folder is a URL", property("QFli", assetAt(std::int32_t{2})),
         userRecord({D::text("basename"), D::text("quillframe-clip"), D::text("folder"),
                     D::text("file:///my%20renders/"), D::text("hasMedia"), D::text("true")})},
        {"mediaFile", property("QFmf", assetAt(std::int32_t{2})),
         D::fileURL("file:///my%20renders/quillframe-clip.mov")},
        {"descFile", property("QFdf", assetAt(std::int32_t{1})),
         D::fileURL("file:///renders/quillframe-take.fcpxml")},
        {"descFile without a description", property("QFdf", assetAt(std::int32_t{2})), missing()},
        {"hasMedia", property("QFhm", assetAt(std::int32_t{2})), D::boolean(true)},
        {"hasDescription", property("QFhd", assetAt(std::int32_t{2})), D::boolean(false)},
        {"metadata, values as text", property("QFmd", assetAt(std::int32_t{1})),
         userRecord({D::text("frames"), D::text("250"), D::text("title"), D::text("Take 2")})},
        {"dataOptions, none yet", property("QFdo", assetAt(std::int32_t{1})), userRecord({})},
        {"folderLocation", property("QFfl", assetAt(std::int32_t{2})), D::fileURL("file:///my%20renders/")},
        {"mediaExtension", property("QFme", assetAt(std::int32_t{1})), D::text("mp4")},
        {"descExtension, none", property("QFde", assetAt(std::int32_t{3})), missing()},
        {"a property of every asset", property("pnam", everyAsset()),
         D::list({D::text("quillframe-take"), D::text("quillframe-clip"), D::text("quillframe-clip")})},
        {"a property by a type code",
         specifier(fourCharCode("prop"), assetAt(std::int32_t{1}), fourCharCode("prop"),
                   D::typeCode(fourCharCode("QFme"))),
         D::text("mp4")},
    };
    // Every readable case must answer without error, answer exactly the expected descriptor, and
    // also exist.
    for (const Case& c : cases) {
        const ScriptingEvent reply = get(c.specifier);
        EXPECT_EQ(reply.errorNumber(), std::nullopt) << c.name << ": " << reply.errorString();
        EXPECT_EQ(answer(reply), c.expected) << c.name;
        EXPECT_EQ(answer(exists(c.specifier)), D::boolean(true)) << c.name;
    }

    // An asset's specifier keeps naming it while others come and go.
    const D olderClipSpecifier = specifierOf(olderClip);
    // Removing index 1 drops the newer clip, and the new asset goes to the front. The order is now
    // new, take, older clip, so -1 still lands on the older clip, and its saved specifier still
    // reads "/renders/".
    application.removeFromAssetsAtIndex(1);
    application.insertInAssets(std::make_shared<QFAsset>("quillframe-new", "/renders/", "mov", ""));
    EXPECT_EQ(answer(get(property("QFmf", olderClipSpecifier))),
              D::fileURL("file:///renders/quillframe-clip.mov"));
    EXPECT_EQ(answer(get(assetAt(std::int32_t{-1}))), olderClipSpecifier);
}

TEST_F(ObjectModelEvents, SpecifiersThatNameNothingOrCannotBeReadAreRefused) {
    const std::string removedID = newerClip->uniqueID();
    // Removing the newer clip also leaves its unique ID dangling for the "ID of an asset gone"
    // case.
    application.removeFromAssetsAtIndex(1);  // two assets left: take, the older clip
    // Starts with one asset specifier, and the loop wraps it `maximumSpecifierDepth` more times,
    // giving one level more than the limit.
    D tooDeep = assetAt(std::int32_t{1});
    for (std::size_t level = 1; level < maximumSpecifierDepth + 1; ++level)
        tooDeep = assetAt(std::int32_t{1}, tooDeep);
    D veryDeep = D();
    // Two hundred property levels over the application. It is refused with the depth message, not
    // with the application having no 'pnam', so depth is checked before the innermost level
    // resolves.
    for (int level = 0; level < 200; ++level) veryDeep = property("pnam", std::move(veryDeep));
    // Copies a well-formed specifier's fields and drops the last one, the keyData that `specifier`
    // always puts at the end.
    const D::Record fields = *assetAt(std::int32_t{1}).recordFields();
    const D noKey = D::record(D::Record(fields.begin(), fields.end() - 1), DescType::objectSpecifier);
    D loop = assetAt(std::int32_t{1});
    // Alternates a 'capp' element and an asset element, three times over, staying under the depth
    // limit. The expected error names 'capp' under an asset, so resolution runs from the innermost
    // container outward and stops at the first level that names nothing.
    for (int turn = 0; turn < 3; ++turn) {
        loop = specifier(fourCharCode("capp"), std::move(loop), fourCharCode("indx"),
                         D::integer(std::int32_t{1}));
        loop = assetAt(std::int32_t{1}, std::move(loop));
    }

    // The first two are the errors `exists` turns into false; the other two `exists` refuses like
    // get does.
    constexpr auto noSuchObject = -1728, illegalIndex = -1719, badKeyForm = -10002, wrongType = -1700;
    struct Case {
        const char* name;
        D specifier;
        std::int32_t error;
        std::string text;
    };
    // A long name is cut to 64 characters plus an ellipsis in the message, so 100 x's show as 64.
    // Index messages quote the index exactly as sent, including the 64-bit extremes, together with
    // the asset count, which is 2 after the removal above.
    const Case cases[] = {
        {"an ID never issued", assetWithID("SSO-1-999999"), noSuchObject,
         "No asset has the unique ID \"SSO-1-999999\""},
        {"the ID of an asset gone", assetWithID(removedID), noSuchObject,
         "No asset has the unique ID \"" + removedID + "\""},
        {"a name nobody has", assetNamed(std::string(100, 'x')), noSuchObject,
         "No asset is named \"" + std::string(64, 'x') + "…\""},
        {"index 0", assetAt(std::int32_t{0}), illegalIndex, "Invalid index: there is no asset 0 of 2"},
        {"one past the last", assetAt(std::uint8_t{3}), illegalIndex,
         "Invalid index: there is no asset 3 of 2"},
        {"one before the first", assetAt(std::int64_t{-3}), illegalIndex,
         "Invalid index: there is no asset -3 of 2"},
        {"the smallest 64-bit index", assetAt(std::numeric_limits<std::int64_t>::min()), illegalIndex,
         "Invalid index: there is no asset -9223372036854775808 of 2"},
        {"the largest 64-bit index", assetAt(std::numeric_limits<std::uint64_t>::max()), illegalIndex,
         "Invalid index: there is no asset 18446744073709551615 of 2"},
        {"the smallest 32-bit index", assetAt(std::numeric_limits<std::int32_t>::min()), illegalIndex,
         "Invalid index: there is no asset -2147483648 of 2"},
        {"a property assets do not have", property("QFzz", assetAt(std::int32_t{1})), noSuchObject,
         "An asset has no property 'QFzz'"},
        {"a property of the application", property("pnam", D()), noSuchObject,
         "The application has no property 'pnam'"},
        {"a property of a property", property("pnam", property("QFli", assetAt(std::int32_t{1}))),
         noSuchObject, "The value of locationInfo has no properties"},
        {"an element of a property", assetAt(std::int32_t{1}, property("QFli", assetAt(std::int32_t{1}))),
         noSuchObject, "The value of locationInfo has no elements"},
        {"an asset of an asset", assetAt(std::int32_t{1}, assetAt(std::int32_t{1})), noSuchObject,
         "An asset has no elements of class 'QFas'"},
        {"round the model and back", loop, noSuchObject, "An asset has no elements of class 'capp'"},
        {"an element of every asset", assetAt(std::int32_t{1}, everyAsset()), noSuchObject,
         "The items of a list have no elements of class 'QFas'"},
        {"a class the application has none of",
         specifier(fourCharCode("docu"), D(), fourCharCode("indx"), D::integer(std::int32_t{1})),
         noSuchObject, "The application has no elements of class 'docu'"},
        {"a class that is not text",
         specifier(0x00000001, D(), fourCharCode("indx"), D::integer(std::int32_t{1})), noSuchObject,
         "The application has no elements of class 0x00000001"},
        {"nested one level too deep", tooDeep, noSuchObject,
         "The object specifier nests more than 16 deep: nothing lies that deep"},
        {"nested two hundred deep", veryDeep, noSuchObject,
         "The object specifier nests more than 16 deep: nothing lies that deep"},
        {"a range", specifier(assetClass, D(), fourCharCode("rang"), D::record()), badKeyForm,
         "The key form 'rang' is not taken (only 'prop', 'ID  ', 'indx' and 'name')"},
        {"the first (an ordinal other than every)",
         specifier(assetClass, D(), fourCharCode("indx"), D::ordinal(fourCharCode("firs"))), badKeyForm,
         "Of the ordinals only every element ('all ') is taken, not 'firs'"},
        {"an index as text", specifier(assetClass, D(), fourCharCode("indx"), D::text("1")), wrongType,
         "An index ('indx' form) is an integer or the ordinal every ('all ')"},
        {"a name that is a specifier", specifier(assetClass, D(), fourCharCode("name"), assetNamed("x")),
         wrongType, "A name ('name' form) is text"},
        {"a unique ID as a number",
         specifier(assetClass, D(), fourCharCode("ID  "), D::integer(std::int32_t{1})), wrongType,
         "A unique ID ('ID  ' form) is text"},
        {"a property named as text",
         specifier(fourCharCode("prop"), assetAt(std::int32_t{1}), fourCharCode("prop"), D::text("name")),
         wrongType, "A property ('prop' form) is named by its code"},
        {"a specifier without its key", noKey, wrongType,
         "An object specifier needs its class ('want'), key form ('form') and key ('seld')"},
        {"a class as text",
         D::record({{Keyword::desiredClass, D::text("QFas")},
                    {Keyword::container, D()},
                    {Keyword::keyForm, D::enumerated(fourCharCode("indx"))},
                    {Keyword::keyData, D::integer(std::int32_t{1})}},
                   DescType::objectSpecifier),
         wrongType, "An object specifier's class ('want') is a type"},
        {"a container that is text", assetAt(std::int32_t{1}, D::text("application")), wrongType,
         "A container ('from') must be an object specifier ('obj ') or the application (the null "
         "descriptor)"},
        {"a record that is not a specifier", D::record({{Keyword::container, D()}}), wrongType,
         "The object must be an object specifier ('obj ') or the application (the null descriptor)"},
        {"a file instead of a specifier", D::fileURL("file:///renders/quillframe-clip.mov"), wrongType,
         "The object must be an object specifier ('obj ') or the application (the null descriptor)"},
    };
    // A refused get must carry the expected number and text and no answer at all.
    for (const Case& c : cases) {
        const ScriptingEvent reply = get(c.specifier);
        EXPECT_EQ(reply.errorNumber(), c.error) << c.name;
        EXPECT_EQ(reply.errorString(), c.text) << c.name;
        EXPECT_EQ(reply.parameter(Keyword::directObject), nullptr) << c.name;
        // What names nothing does not exist; what cannot be read is refused alike.
        const ScriptingEvent asked = exists(c.specifier);
        // Only a specifier that reads well but names nothing gives false. A malformed one is
        // refused by exists with the same error number as get.
        if (c.error == noSuchObject || c.error == illegalIndex) {
            EXPECT_EQ(answer(asked), D::boolean(false)) << c.name;
        } else {
            EXPECT_EQ(asked.errorNumber(), c.error) << c.name;
        }
    }
    // None of the refused gets changed the model; the two assets remain.
    EXPECT_EQ(application.assets().size(), 2u);
}

// Set answers nothing on success. Read-only properties, assets themselves and bad values are
// refused without changing the asset.
TEST_F(ObjectModelEvents, SetChangesTheWritablePropertiesOnly) {
    // The editor's own dictionaries, from user fields; values keep their types in the model.
    ScriptingEvent reply =
        set(property("QFmd", assetAt(std::int32_t{-1})),
            userRecord({D::text("codec"), D::text("h264"), D::text("take"), D::integer(std::int32_t{3})}));
    // Index -1 is the older clip, so that is the asset whose metadata changes.
    EXPECT_EQ(reply.errorNumber(), std::nullopt) << reply.errorString();
    EXPECT_EQ(reply.parameter(Keyword::directObject), nullptr);
    // The model keeps the integer 3 as an int32, while get renders it as text "3" on the way back
    // out.
    EXPECT_EQ(olderClip->metadata(),
              (V::Dictionary{{"codec", V("h264")}, {"take", V(V::Integer{std::int32_t{3}})}}));
    EXPECT_EQ(answer(get(property("QFmd", specifierOf(olderClip)))),
              userRecord({D::text("codec"), D::text("h264"), D::text("take"), D::text("3")}));

    // Set over every asset writes the same dictionary to each of the three assets.
    reply = set(property("QFdo", everyAsset()), userRecord({D::text("audio"), D::text("yes")}));
    EXPECT_EQ(reply.errorNumber(), std::nullopt) << reply.errorString();
    for (const auto& asset : application.assets())
        EXPECT_EQ(asset->dataOptions(), (V::Dictionary{{"audio", V("yes")}}));

    // Both the missing value and the null descriptor clear the dictionary. The metadata is
    // refilled after each pass so the second value clears something, and so the refusals below
    // start from "kept".
    for (const D& none : {missing(), D()}) {
        EXPECT_EQ(set(property("QFmd", specifierOf(take)), none).errorNumber(), std::nullopt);
        EXPECT_TRUE(take->metadata().empty());
        take->setMetadata({{"kept", V("until cleared")}});
    }

    struct Refusal {
        const char* name;
        D specifier;
        std::optional<D> value;
        std::int32_t error;
        std::string text;
    };
    // The read-only cases expect the same error number for a single asset and for every asset. A
    // wrong value type, a missing target and an absent value each expect their own number.
    const Refusal refusals[] = {
        {"name", property("pnam", specifierOf(take)), D::text("../../.profile"), -10003,
         "The property name is read-only"},
        {"locationInfo", property("QFli", specifierOf(take)), userRecord({}), -10003,
         "The property locationInfo is read-only"},
        {"folderLocation", property("QFfl", specifierOf(take)), D::fileURL("file:///"), -10003,
         "The property folderLocation is read-only"},
        {"mediaExtension of every asset", property("QFme", everyAsset()), D::text("mkv"), -10003,
         "The property mediaExtension is read-only"},
        {"an asset itself", specifierOf(take), D::text("x"), -10003,
         "An asset cannot be set, only a property of it"},
        {"the application", D(), D::text("x"), -10003,
         "The application cannot be set, only a property of it"},
        {"metadata to text", property("QFmd", specifierOf(take)), D::text("x"), -1700,
         "The metadata must be a record of user fields, or missing value"},
        {"metadata to a typed record", property("QFmd", specifierOf(take)),
         D::record({{Keyword::userFields, D::list()}}, fourCharCode("QFrc")), -1700,
         "The metadata must be a record of user fields, or missing value"},
        {"an asset that is not there", property("QFmd", assetWithID("SSO-1-999999")), userRecord({}), -1728,
         "No asset has the unique ID \"SSO-1-999999\""},
        {"without a value", property("QFmd", specifierOf(take)), std::nullopt, -1715,
         "The value to set ('data') is missing"},
    };
    // The value is optional so that the last case can send the set with no 'data' parameter at
    // all.
    for (const Refusal& r : refusals) {
        D::Record parameters{{Keyword::directObject, r.specifier}};
        if (r.value) parameters.push_back({Keyword::data, *r.value});
        reply = send(fourCharCode("setd"), parameters);
        EXPECT_EQ(reply.errorNumber(), r.error) << r.name;
        EXPECT_EQ(reply.errorString(), r.text) << r.name;
    }
    // After every refusal, take's read-only properties and its metadata are still what they were
    // before.
    EXPECT_EQ(take->name(), "quillframe-take");
    EXPECT_EQ(take->mediaExtension(), "mp4");
    EXPECT_EQ(take->folderLocation(), "/renders/");
    EXPECT_EQ(take->metadata(), (V::Dictionary{{"kept", V("until cleared")}}));
}

// User fields that do not convert whole are refused, and every asset keeps
// what it had; user fields that do, records and lists among their values
// included, are set as given.
TEST_F(ObjectModelEvents, SetTakesOnlyUserFieldsThatConvertWhole) {
    // The known value every asset holds before each set, so that a refused set can be seen to have
    // left every asset as it was.
    const V::Dictionary kept{{"kept", V("as it was")}};
    // Resets both dictionaries on every asset. The well-formed loop calls it on each pass so each
    // comparison starts from `kept`.
    const auto keepAll = [&] {
        for (const auto& asset : application.assets()) {
            asset->setMetadata(kept);
            asset->setDataOptions(kept);
        }
    };
    // A file URL built from text that is not a URL, standing for a value that converts to nothing.
    const D notAURL = D::fileURL("no url");
    // Each entry breaks the user-fields shape somewhere: not a list, a key that is not text, an
    // odd count of items, or a bad value nested inside records and lists at any depth.
    const struct {
        const char* name;
        D value;
    } malformed[] = {
        {"user fields that are text", D::record({{Keyword::userFields, D::text("a")}})},
        {"user fields that are a record", D::record({{Keyword::userFields, userRecord({})}})},
        {"a key that is not text", userRecord({D::integer(std::int32_t{1}), D::text("x")})},
        {"a key that is a list", userRecord({D::list({D::text("k")}), D::text("x")})},
        {"a key without a value", userRecord({D::text("a"), D::text("1"), D::text("b")})},
        {"one item", userRecord({D::text("a")})},
        {"a value that converts to nothing", userRecord({D::text("a"), notAURL})},
        {"a record inside with user fields that are text",
         userRecord({D::text("inner"), D::record({{Keyword::userFields, D::text("a")}})})},
        {"a record inside with a key without a value",
         userRecord({D::text("inner"), userRecord({D::text("k"), D::text("v"), D::text("odd")})})},
        {"a list inside with an item that converts to nothing",
         userRecord({D::text("tags"), D::list({D::text("a"), notAURL})})},
        {"deep inside",
         userRecord({D::text("a"), D::list({userRecord({D::text("b"), D::list({notAURL})})})})},
    };
    const struct {
        std::string name;
        D ofOne, ofEvery;
    } properties[] = {
        {"metadata", property("QFmd", specifierOf(take)), property("QFmd", everyAsset())},
        {"dataOptions", property("QFdo", specifierOf(take)), property("QFdo", everyAsset())},
    };
    keepAll();
    // Every malformed value is sent to one asset and to every asset, for both properties. Each
    // send must get the same error, whose text names the property.
    for (const auto& c : malformed) {
        for (const auto& p : properties) {
            for (const D& of : {p.ofOne, p.ofEvery}) {
                const ScriptingEvent reply = set(of, c.value);
                EXPECT_EQ(reply.errorNumber(), -1700) << c.name << ", " << p.name;
                EXPECT_EQ(reply.errorString(), "The user fields ('usrf') of the " + p.name +
                                                   " must be a list of text keys, each followed by its value")
                    << c.name << ", " << p.name;
            }
        }
        // Even a refused set over every asset changed no asset, so the whole value is converted
        // before anything is written.
        for (const auto& asset : application.assets()) {
            EXPECT_EQ(asset->metadata(), kept) << c.name;
            EXPECT_EQ(asset->dataOptions(), kept) << c.name;
        }
    }

    // An empty list, a record without user fields and a record with only other fields all give an
    // empty dictionary. A uint16 keeps its width nested inside, and a repeated key keeps its last
    // value: "k" with "1" then "2" gives "2".
    const struct {
        const char* name;
        D value;
        V::Dictionary expected;
    } wellFormed[] = {
        {"an empty list", userRecord({}), {}},
        {"a record without user fields", D::record(), {}},
        {"a record with other fields only", D::record({{fourCharCode("pnam"), D::text("x")}}), {}},
        {"records and lists inside",
         userRecord({D::text("inner"), userRecord({D::text("k"), D::integer(std::uint16_t{7})}),
                     D::text("tags"), D::list({D::text("a"), D::list(), D::record()})}),
         {{"inner", V(V::Dictionary{{"k", V(V::Integer{std::uint16_t{7}})}})},
          {"tags", V(V::Array{V("a"), V(V::Array{}), V(V::Dictionary{})})}}},
        {"the same key twice: the last",
         userRecord({D::text("k"), D::text("1"), D::text("k"), D::text("2")}),
         {{"k", V("2")}}},
    };
    // Metadata is set on the take alone and dataOptions on every asset. The newer clip's metadata
    // must stay `kept`, showing that a single-asset set touches no other asset.
    for (const auto& c : wellFormed) {
        keepAll();
        EXPECT_EQ(set(property("QFmd", specifierOf(take)), c.value).errorNumber(), std::nullopt) << c.name;
        EXPECT_EQ(set(property("QFdo", everyAsset()), c.value).errorNumber(), std::nullopt) << c.name;
        EXPECT_EQ(take->metadata(), c.expected) << c.name;
        EXPECT_EQ(newerClip->metadata(), kept) << c.name;
        for (const auto& asset : application.assets()) EXPECT_EQ(asset->dataOptions(), c.expected) << c.name;
    }
}

TEST_F(ObjectModelEvents, CountAndExists) {
    // The class given as 'kocl'. Counting uses it to filter the objects the direct object names,
    // or the application's elements when there is none.
    const D assets = D::typeCode(assetClass);
    struct Case {
        const char* name;
        D::Record parameters;
        D expected;
    };
    // Without 'kocl', count gives the number of objects the direct object resolves to: 3 for every
    // asset or its names, 1 for one asset or for the application itself. With a class that the
    // resolved items are not, such as names counted as assets, the count is 0 rather than an
    // error.
    const Case cases[] = {
        {"the application's assets", {{fourCharCode("kocl"), assets}}, D::integer(std::int32_t{3})},
        {"the application named",
         {{Keyword::directObject, D()}, {fourCharCode("kocl"), assets}},
         D::integer(std::int32_t{3})},
        {"every asset", {{Keyword::directObject, everyAsset()}}, D::integer(std::int32_t{3})},
        {"every asset, as assets",
         {{Keyword::directObject, everyAsset()}, {fourCharCode("kocl"), assets}},
         D::integer(std::int32_t{3})},
        {"every asset, as another class",
         {{Keyword::directObject, everyAsset()}, {fourCharCode("kocl"), D::typeCode(fourCharCode("docu"))}},
         D::integer(std::int32_t{0})},
        {"the names of every asset",
         {{Keyword::directObject, property("pnam", everyAsset())}},
         D::integer(std::int32_t{3})},
        {"one asset", {{Keyword::directObject, assetAt(std::int32_t{2})}}, D::integer(std::int32_t{1})},
        {"the application itself", {}, D::integer(std::int32_t{1})},
        {"the names of every asset, as assets",
         {{Keyword::directObject, property("pnam", everyAsset())}, {fourCharCode("kocl"), assets}},
         D::integer(std::int32_t{0})},
    };
    for (const Case& c : cases) {
        const ScriptingEvent reply = send(fourCharCode("cnte"), c.parameters);
        EXPECT_EQ(reply.errorNumber(), std::nullopt) << c.name << ": " << reply.errorString();
        EXPECT_EQ(answer(reply), c.expected) << c.name;
    }
    struct Refusal {
        const char* name;
        FourCharCode event;
        D::Record parameters;
        std::int32_t error;
    };
    // Asking the application for a class it holds none of is refused, unlike filtering every asset
    // by that class, which gave 0. A missing asset inside the count's object gives the
    // illegal-index number, and an unhandled event of the suite gets its own number.
    const Refusal refusals[] = {
        {"a class the application holds none of",
         fourCharCode("cnte"),
         {{fourCharCode("kocl"), D::typeCode(fourCharCode("docu"))}},
         -1728},
        {"the assets of an asset",
         fourCharCode("cnte"),
         {{Keyword::directObject, assetAt(std::int32_t{1})}, {fourCharCode("kocl"), assets}},
         -1728},
        {"the assets of a property's value",
         fourCharCode("cnte"),
         {{Keyword::directObject, property("pnam", assetAt(std::int32_t{1}))},
          {fourCharCode("kocl"), assets}},
         -1728},
        {"in an asset not there",
         fourCharCode("cnte"),
         {{Keyword::directObject, assetAt(std::int32_t{9})}, {fourCharCode("kocl"), assets}},
         -1719},
        {"a class as text", fourCharCode("cnte"), {{fourCharCode("kocl"), D::text("QFas")}}, -1700},
        {"get without an object", fourCharCode("getd"), {}, -1715},
        {"exists without an object", fourCharCode("doex"), {}, -1715},
        {"set without an object", fourCharCode("setd"), {{Keyword::data, userRecord({})}}, -1715},
        {"an event of the suite not handled",
         fourCharCode("delo"),
         {{Keyword::directObject, everyAsset()}},
         -1708},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(send(r.event, r.parameters).errorNumber(), r.error) << r.name;
    }

    // The application always exists, even though it has no specifier of its own.
    EXPECT_EQ(answer(exists(D())), D::boolean(true));
    while (!application.assets().empty()) application.removeFromAssetsAtIndex(0);
    // With no assets left, count answers 0, exists answers false, and get answers an empty list;
    // none of these is an error.
    EXPECT_EQ(answer(send(fourCharCode("cnte"), {{fourCharCode("kocl"), assets}})),
              D::integer(std::int32_t{0}));
    EXPECT_EQ(answer(exists(everyAsset())), D::boolean(false));
    EXPECT_EQ(answer(get(everyAsset())), D::list());

    // Once taken away, the events are not handled any more.
    removeObjectModelEventHandlers(events);
    // Once the handlers are removed, get gets the same error number as the unhandled event above.
    EXPECT_EQ(get(everyAsset()).errorNumber(), -1708);
}

}  // namespace
}  // namespace qf

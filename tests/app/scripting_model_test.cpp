/*
 * Checks the scripting object model: every QFObject draws the next process-wide unique ID
 * "SSO-<pid>-<n>" and an "Untitled <n>" name in creation order. QFApplication keeps assets newest
 * first and turns unique-ID object specifiers into indices. QFAsset derives its paths and location
 * info from a basename, folder and two extensions. Metadata and data options act as keyed
 * dictionaries. The fixture captures the system log, so each test checks the exact log lines
 * alongside the results; counters are shared by the whole process, so tests compare counter
 * differences, not absolute values.
 */
#include "app/scripting/qf_application.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/core/system_log.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using V = ScriptValue;

// The counter in an ID "SSO-<pid>-<n>" of this process.
long counterOf(const std::string& uniqueID) {
    std::smatch match;
    const std::regex form("SSO-(\\d+)-(\\d+)");
    // The EXPECTs record a mismatch but let the test go on; with pid 4242, "SSO-4242-17" yields
    // 17.
    EXPECT_TRUE(std::regex_match(uniqueID, match, form)) << uniqueID;
    EXPECT_EQ(match[1].str(), std::to_string(::getpid())) << uniqueID;
    return std::stol(match[2].str());
}

long nameCounterOf(const std::string& name) {
    // rfind with position 0 is a prefix test, and "Untitled " is nine characters, so "Untitled 12"
    // yields 12.
    EXPECT_EQ(name.rfind("Untitled ", 0), 0u) << name;
    return std::stol(name.substr(9));
}

class ScriptingModel : public ::testing::Test {
protected:
    // Declared before the sink, so it is built before the sink that appends to it and destroyed
    // after it.
    std::vector<std::string> log;
    ScopedSystemLogSink sink{[this](std::string_view line) { log.emplace_back(line); }};
};

TEST_F(ScriptingModel, EveryObjectDrawsTheNextUniqueIDAndName) {
    const QFObject first;
    // The asset draws an ID and an "Untitled" name like any object, then the given basename
    // replaces the name.
    const QFAsset named("quillframe-clip", "/tmp", "mov", "");  // draws a name, then replaces it
    const QFObject third;
    const long counter = counterOf(first.uniqueID());
    EXPECT_EQ(counterOf(named.uniqueID()), counter + 1);
    EXPECT_EQ(counterOf(third.uniqueID()), counter + 2);
    EXPECT_EQ(named.name(), "quillframe-clip");
    // Two past, not one, because the asset's discarded name used up the counter in between.
    EXPECT_EQ(nameCounterOf(third.name()), nameCounterOf(first.name()) + 2);
    // Each object logs its new ID, then its init; the asset also logs its principal path as a file
    // URL.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "new unique id ='" + first.uniqueID() + "'", "init QFObject " + first.uniqueID(),
                       "new unique id ='" + named.uniqueID() + "'", "init QFObject " + named.uniqueID(),
                       "file:///tmp/quillframe-clip", "new unique id ='" + third.uniqueID() + "'",
                       "init QFObject " + third.uniqueID()}));
}

TEST_F(ScriptingModel, AssetsAreListedNewestFirstAndFoundByTheirSpecifiers) {
    auto application = std::make_unique<QFApplication>();
    auto older = std::make_shared<QFAsset>("quillframe-a", "/tmp", "mov", "");
    auto newer = std::make_shared<QFAsset>("quillframe-b", "/tmp", "mov", "");
    // Drops the creation lines so only the collection calls are checked below.
    log.clear();
    application->insertInAssets(older);
    application->insertInAssets(newer);
    // Insertion goes to the front, so the later insert is index 0.
    EXPECT_EQ(application->assets(), (std::vector<std::shared_ptr<QFAsset>>{newer, older}));
    // The container is static, shared by every object and set by the application.
    EXPECT_EQ(QFObject::container(), application.get());
    EXPECT_EQ(QFObject::containerProperty(), "assets");

    const auto olderSpecifier = older->objectSpecifier();
    const auto newerSpecifier = newer->objectSpecifier();
    ASSERT_TRUE(olderSpecifier && newerSpecifier);
    // Class 'QFas', an empty container descriptor and the unique-ID key form with the ID as text.
    EXPECT_EQ(*olderSpecifier,
              (ObjectSpecifier{fourCharCode("QFas"), EventDescriptor(), ObjectSpecifier::uniqueIDForm,
                               EventDescriptor::text(older->uniqueID())}));
    using Indices = std::optional<std::vector<std::size_t>>;
    const Indices first(std::vector<std::size_t>{0}), second(std::vector<std::size_t>{1}),
        none(std::vector<std::size_t>{});
    EXPECT_EQ(application->indicesOfObjectsByEvaluatingObjectSpecifier(*newerSpecifier), first);
    EXPECT_EQ(application->indicesOfObjectsByEvaluatingObjectSpecifier(*olderSpecifier), second);

    application->removeFromAssetsAtIndex(1);  // the older one
    EXPECT_EQ(application->indicesOfObjectsByEvaluatingObjectSpecifier(*newerSpecifier), first);
    // An empty vector means evaluated with no match; nullopt, below, means the specifier was not
    // evaluated at all.
    EXPECT_EQ(application->indicesOfObjectsByEvaluatingObjectSpecifier(*olderSpecifier), none);
    ObjectSpecifier neverIssued = *newerSpecifier;
    neverIssued.keyData = EventDescriptor::text("SSO-1-999999");
    EXPECT_EQ(application->indicesOfObjectsByEvaluatingObjectSpecifier(neverIssued), none);
    EXPECT_EQ(application->assetIndexForUniqueID(older->uniqueID()), std::nullopt);
    EXPECT_EQ(application->assetIndexForUniqueID(newer->uniqueID()), 0u);

    // Other specifiers are not evaluated here.
    ObjectSpecifier byName = *newerSpecifier;
    byName.keyForm = fourCharCode("name");
    ObjectSpecifier otherClass = *newerSpecifier;
    otherClass.desiredClass = fourCharCode("docu");
    for (const ObjectSpecifier& other : {byName, otherClass}) {
        // A name key form or another class is left to other evaluators, so the result is nullopt,
        // not empty.
        EXPECT_EQ(application->indicesOfObjectsByEvaluatingObjectSpecifier(other), std::nullopt);
    }
    // An out-of-range index removes nothing, yet the call is still logged.
    application->removeFromAssetsAtIndex(5);  // nothing there: nothing removed
    EXPECT_EQ(application->assets().size(), 1u);
    // "Returning assets" appears once per assets() call, after the inserts and after the removals.
    EXPECT_EQ(log, (std::vector<std::string>{"Inserting asset " + older->uniqueID() + " into collection",
                                             "Inserting asset " + newer->uniqueID() + " into collection",
                                             "Returning assets", "Removing asset at 1 from collection",
                                             "Removing asset at 5 from collection", "Returning assets"}));

    // Without its container an object has no specifier.
    application.reset();
    // Destroying the application clears the static container, so specifiers can no longer be
    // built.
    EXPECT_EQ(QFObject::container(), nullptr);
    EXPECT_EQ(newer->objectSpecifier(), std::nullopt);
}

TEST_F(ScriptingModel, AnAssetKnowsItsFilesAndLocation) {
    const QFAsset made("quillframe-clip", "/tmp/render/", "mov", "");
    // The folder is kept as given, trailing slash included; the principal path is folder plus
    // basename with no extension.
    EXPECT_EQ(made.principalURL(), fs::path("/tmp/render/quillframe-clip"));
    EXPECT_EQ(made.folderLocation(), fs::path("/tmp/render/"));
    EXPECT_EQ(made.mediaFile(), fs::path("/tmp/render/quillframe-clip.mov"));
    EXPECT_EQ(made.descFile(), fs::path());
    EXPECT_TRUE(made.hasMedia());
    EXPECT_FALSE(made.hasDescription());
    // The dictionary must match whole, so a "hasDescription" key is absent when there is no
    // description.
    EXPECT_EQ(made.locationInfo(), (V::Dictionary{{"folder", V(V::URL{"file:///tmp/render/"})},
                                                  {"basename", V("quillframe-clip")},
                                                  {"hasMedia", V(true)}}));
    const QFAsset dotted("quillframe-take.2", "/tmp", "mp4", "fcpxml");
    // The extension is appended, so the ".2" in the basename survives.
    EXPECT_EQ(dotted.mediaFile(), fs::path("/tmp/quillframe-take.2.mp4"));
    EXPECT_EQ(dotted.descFile(), fs::path("/tmp/quillframe-take.2.fcpxml"));
    EXPECT_EQ(dotted.locationInfo().at("hasDescription"), V(true));

    const QFAsset empty;
    EXPECT_EQ(empty.mediaFile(), fs::path());
    EXPECT_FALSE(empty.hasMedia());

    struct Case {
        const char* file;
        const char* principal;
        const char* media;
        const char* description;
    };
    // Principal path and name drop the extension; a media file implies "fcpxml", a description
    // file implies "mov", and an unknown or missing extension leaves both empty.
    const Case cases[] = {
        {"/m/clip.mov", "/m/clip", "mov", "fcpxml"},
        {"/m/clip.mp4", "/m/clip", "mp4", "fcpxml"},
        {"/m/clip.fcpxml", "/m/clip", "mov", "fcpxml"},
        {"/m/clip.txt", "/m/clip", "", ""},
        {"/m/clip", "/m/clip", "", ""},
    };
    for (const Case& c : cases) {
        const QFAsset fromFile{fs::path(c.file)};
        EXPECT_EQ(fromFile.principalURL(), fs::path(c.principal)) << c.file;
        EXPECT_EQ(fromFile.folderLocation(), fs::path("/m")) << c.file;
        EXPECT_EQ(fromFile.name(), "clip") << c.file;
        EXPECT_EQ(fromFile.mediaExtension(), c.media) << c.file;
        EXPECT_EQ(fromFile.descExtension(), c.description) << c.file;
    }
    EXPECT_TRUE(QFAsset::isMediaExtension("mp4"));
    // Extension checks are case-sensitive.
    EXPECT_FALSE(QFAsset::isMediaExtension("MOV"));
    EXPECT_TRUE(QFAsset::isDescExtension("fcpxml"));
}

TEST_F(ScriptingModel, MetadataAndDataOptionsAreTheEditorsDictionaries) {
    QFAsset asset("quillframe-clip", "/tmp", "mov", "");
    EXPECT_TRUE(asset.metadata().empty());
    EXPECT_TRUE(asset.dataOptions().empty());
    asset.addMetadata(V("Ada"), "author");
    asset.addMetadata(V(V::Integer{std::uint64_t{18446744073709551615u}}), "frames");
    asset.addMetadata(V("Bea"), "author");
    // A later value replaces an earlier one for the same key, even the maximum 64-bit integer, and
    // nullopt removes the key.
    asset.addMetadata(std::nullopt, "frames");
    EXPECT_EQ(asset.metadata(), (V::Dictionary{{"author", V("Bea")}}));
    asset.setMetadata({});
    EXPECT_TRUE(asset.metadata().empty());

    // setDataOptions replaces the whole dictionary; setDataOption adds or replaces one key, and an
    // unknown key reads back as nullopt.
    asset.setDataOptions({{"codec", V("h264")}});
    asset.setDataOption(V(true), "audio");
    EXPECT_EQ(asset.dataOptionForKey("audio"), V(true));
    EXPECT_EQ(asset.dataOptionForKey("codec"), V("h264"));
    EXPECT_EQ(asset.dataOptionForKey("none"), std::nullopt);
}

}  // namespace
}  // namespace qf

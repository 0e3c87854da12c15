/*
 * Tests ApplicationService against a private session bus, with gdbus and gapplication subprocesses
 * acting as the other programs that call it. Each fixture starts a test::PrivateBus and opens two
 * SessionBus connections to it: one carries the service, and the observer checks name ownership
 * from outside. The handlers from recordingHandlers turn each delivered event into one string in
 * events and flag any that arrive off the main thread. A typical test claims the name, installs
 * handlers, makes calls, then pumps Qt events until the expected number of entries has appeared.
 */
#include "platform/qt/bus/application_service.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/qt/bus/session_bus.h"
#include "support/bus/private_bus.h"
#include "support/qt/event_loop.h"

namespace qf {
namespace {

// A further interface on the application object, as a later feature adds one.
class EchoAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brindlewick.quillframe.Echo")

public:
    // The adaptor's parent is the object passed in, so that object frees it, and its slots are
    // exported as the Echo interface on that object.
    explicit EchoAdaptor(QObject* object) : QDBusAbstractAdaptor(object) {}

public slots:
    // Returns the text unchanged, so the test can compare gdbus's printed reply with what it sent.
    QString Echo(const QString& text) { return text; }
};

// The bus name every claim in these tests competes for; gdbus calls and the observer's ownership
// checks use the same string.
const std::string name = applicationBusName;
const std::string path = "/com/brindlewick/quillframe";

class ApplicationServiceTest : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    std::unique_ptr<SessionBus> connect() {
        auto connection = SessionBus::connect(QString::fromStdString(bus.address()));
        EXPECT_NE(connection, nullptr);
        return connection;
    }

    // One event's files as one entry: "file a + b".
    ApplicationEventHandlers recordingHandlers() {
        // Brace initialisation gives the three callbacks in member order: files, a URL,
        // activation.
        return {
            [this](const std::vector<std::filesystem::path>& files) {
                std::string entry = "file ";
                // entry starts as "file " of size 5, so the first path is added with no separator
                // and each later one with " + ": paths a then b give "file a", then "file a + b".
                for (const auto& file : files) entry += (entry.size() > 5 ? " + " : "") + file.string();
                record(entry);
            },
            [this](const std::string& url) { record("url " + url); },
            [this] { record("activate"); },
        };
    }

    void record(std::string event) {
        // The flag is checked after the calls, so a single off-thread delivery fails the test even
        // when the events themselves look right.
        if (!isMainThread()) offMainThread = true;
        events.push_back(std::move(event));
    }

    // Returns processEventsUntil's result, which the tests assert before comparing events.
    bool waitForEvents(std::size_t count) {
        return test::processEventsUntil([&] { return events.size() >= count; });
    }

    // gdbus, an independent client, calling a method on the application object.
    test::ProcessResult call(const std::string& method, std::vector<std::string> arguments) {
        // The destination and object path are fixed; method and its GVariant-text arguments are
        // appended after them.
        std::vector<std::string> argv{"gdbus",         "call", "--session", "--dest", name,
                                      "--object-path", path,   "--method",  method};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Qt events keep being served while gdbus runs, because the service that must answer the
        // call lives in this same process.
        return test::runProcessServingEvents(argv, bus.environment());
    }

    // Members initialise in declaration order, so bus exists before connect() reads its address
    // for first and observer.
    test::PrivateBus bus;
    std::unique_ptr<SessionBus> first = connect();
    std::unique_ptr<SessionBus> observer = connect();
    std::vector<std::string> events;
    bool offMainThread = false;
};

TEST_F(ApplicationServiceTest, TheFirstClaimOwnsTheNameUntilItsServiceEnds) {
    auto owner = std::make_unique<ApplicationService>(first->connection());
    EXPECT_EQ(owner->objectPath().toStdString(), path);
    ASSERT_EQ(owner->claim(), ApplicationService::Claim::owned);
    EXPECT_TRUE(owner->ownsName());
    EXPECT_TRUE(observer->nameHasOwner(QString::fromStdString(name)));

    // A new connection's claim is refused outright as ownedElsewhere rather than queued behind the
    // owner.
    auto second = connect();
    ApplicationService later(second->connection());
    EXPECT_EQ(later.claim(), ApplicationService::Claim::ownedElsewhere);
    EXPECT_FALSE(later.ownsName());

    // Destroying the service gives the name up, but the bus reports it asynchronously, so the test
    // waits until the observer sees no owner.
    owner.reset();
    ASSERT_TRUE(
        test::processEventsUntil([&] { return !observer->nameHasOwner(QString::fromStdString(name)); }));
    // The same service can claim again after a refusal and now gets the name.
    EXPECT_EQ(later.claim(), ApplicationService::Claim::owned);

    const QString nowhere = QStringLiteral("quillframe-test-nowhere");
    // A connection to a bus address that does not exist cannot claim: the result is failed with a
    // non-empty message. The connection name lets the test disconnect it afterwards.
    ApplicationService unconnected(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), nowhere));
    EXPECT_EQ(unconnected.claim(), ApplicationService::Claim::failed);
    EXPECT_FALSE(unconnected.claimError().isEmpty());
    QDBusConnection::disconnectFromBus(nowhere);
}

TEST_F(ApplicationServiceTest, CallsFromOtherProgramsBecomeEventsOnTheMainThread) {
    ApplicationService service(first->connection());
    ASSERT_EQ(service.claim(), ApplicationService::Claim::owned);
    service.setHandlers(recordingHandlers());

    // A non-file URI, so Open passes it to the URL handler rather than the file handler.
    const std::string oauth = "com.brindlewick.quillframe.oauth://success?oauth_token=t%2B1&oauth_verifier=v";
    // One call's files come as one event, the name that is no UTF-8 with its bytes.
    auto opened = call("org.freedesktop.Application.Open",
                       {"['file:///m/a%20b%23.mov', '" + oauth + "', 'file:///m/caf%E9.mov']", "{}"});
    // Status 0 means gdbus received a reply; on failure its standard error is printed.
    EXPECT_EQ(opened.status, 0) << opened.error;
    auto activated = call("org.freedesktop.Application.Activate", {"{}"});
    EXPECT_EQ(activated.status, 0) << activated.error;
    // GLib's launcher, which desktops use for applications on the bus.
    auto launched = test::runProcessServingEvents({"gapplication", "launch", name, "/m/launched \u00e9.mp4"},
                                                  bus.environment());
    EXPECT_EQ(launched.status, 0) << launched.error;

    // Four events from three calls: the one Open call yields a file event and a separate URL
    // event.
    ASSERT_TRUE(waitForEvents(4));
    // File URIs arrive percent-decoded: %20 becomes a space, %23 becomes '#', and %E9 becomes the
    // single raw byte 0xE9. Both files come in one event ahead of the URL event, even though the
    // URL lay between them in the call.
    EXPECT_EQ(events, (std::vector<std::string>{"file /m/a b#.mov + /m/caf\xe9.mov", "url " + oauth,
                                                "activate", "file /m/launched \u00e9.mp4"}));
    EXPECT_FALSE(offMainThread);
}

// Calls that arrive while no handlers are set are held and handed over later.
TEST_F(ApplicationServiceTest, EventsThatArriveBeforeTheHandlersWaitForThem) {
    ApplicationService service(first->connection());
    ASSERT_EQ(service.claim(), ApplicationService::Claim::owned);
    EXPECT_EQ(call("org.freedesktop.Application.Open", {"['file:///early.mov']", "{}"}).status, 0);
    // An Open with an empty URI list; the expected results below show it delivered as an
    // activation.
    EXPECT_EQ(call("org.freedesktop.Application.Open", {"@as []", "{}"}).status, 0);
    // The calls are served now, so the empty events list shows they were held rather than still in
    // transit.
    test::processPendingEvents();
    EXPECT_TRUE(events.empty());

    // Installing handlers releases the held events in arrival order.
    service.setHandlers(recordingHandlers());
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events, (std::vector<std::string>{"file /early.mov", "activate"}));
}

TEST_F(ApplicationServiceTest, TheObjectDescribesItselfAndRefusesUnknownActions) {
    ApplicationService service(first->connection());
    ASSERT_EQ(service.claim(), ApplicationService::Claim::owned);
    service.setHandlers(recordingHandlers());

    const auto introspection = test::runProcessServingEvents(
        {"gdbus", "introspect", "--session", "--dest", name, "--object-path", path}, bus.environment());
    ASSERT_EQ(introspection.status, 0) << introspection.error;
    // Substrings of gdbus's introspection text, including its exact spacing between direction and
    // type.
    for (const char* expected :
         {"interface org.freedesktop.Application", "Activate(in  a{sv} platform_data);", "Open(in  as uris,",
          "ActivateAction(in  s action_name,", "in  av parameter,"}) {
        EXPECT_NE(introspection.output.find(expected), std::string::npos) << expected;
    }

    // ActivateAction is described in the introspection but refused: the error is InvalidArgs
    // naming the action, and no event is recorded.
    const auto action = call("org.freedesktop.Application.ActivateAction", {"help", "@av []", "{}"});
    EXPECT_NE(action.status, 0);
    EXPECT_NE(action.error.find("InvalidArgs"), std::string::npos) << action.error;
    EXPECT_NE(action.error.find("no action \"help\""), std::string::npos) << action.error;
    test::processPendingEvents();
    EXPECT_TRUE(events.empty());
}

TEST_F(ApplicationServiceTest, AnotherInterfaceJoinsTheApplicationObjectOnTheSameConnection) {
    ApplicationService service(first->connection());
    ASSERT_EQ(service.claim(), ApplicationService::Claim::owned);
    // No delete is needed; the adaptor's parent frees it.
    new EchoAdaptor(service.applicationObject());  // owned by the application object

    const auto echoed = call("com.brindlewick.quillframe.Echo.Echo", {"hello"});
    EXPECT_EQ(echoed.status, 0) << echoed.error;
    // gdbus prints the reply as a GVariant tuple in text form.
    EXPECT_EQ(echoed.output, "('hello',)\n");
    // The Application interface still answers on the same object after the new interface has
    // joined it.
    EXPECT_EQ(call("org.freedesktop.Application.Activate", {"{}"}).status, 0);
}

}  // namespace
}  // namespace qf

#include "application_service_test.moc"

#include "platform/qt/bus/application_instance.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/system_log.h"
#include "support/bus/private_bus.h"
#include "support/manual_clock_scope.h"
#include "support/qt/event_loop.h"

namespace qf {
namespace {

const std::string oauth = "com.brindlewick.quillframe.oauth://success?oauth_token=tok&oauth_verifier=ver";

class ApplicationInstanceTest : public ::testing::Test {
protected:
    // A later launch of the application, in a process of its own.
    test::ProcessResult launch(std::vector<std::string> arguments, test::Environment environment = {}) {
        arguments.insert(arguments.begin(), QF_INSTANCE_PROBE);
        if (environment.empty()) environment = bus.environment();
        return test::runProcessServingEvents(arguments, environment);
    }

    QString address() const { return QString::fromStdString(bus.address()); }

    // The running instance, played by a program of its own (instance_peer.cpp)
    // in mode "answer" or "vanish", once it owns the name.
    std::unique_ptr<test::ChildProcess> startPeer(const std::string& mode) const {
        auto peer = test::ChildProcess::start({QF_INSTANCE_PEER, mode}, bus.environment());
        if (peer == nullptr || peer->readLine() != "owned") {
            ADD_FAILURE() << "the peer did not come to own the name";
            return nullptr;
        }
        return peer;
    }

    test::PrivateBus bus;
    std::vector<std::string> logged;
    ScopedSystemLogSink log{[this](std::string_view line) { logged.emplace_back(line); }};
};

TEST_F(ApplicationInstanceTest, ALaterLaunchHandsItsArgumentsToTheFirstAndEnds) {
    const ApplicationInstance first = ApplicationInstance::start({}, address());
    ASSERT_EQ(first.role(), ApplicationInstance::Role::primary);
    ASSERT_NE(first.service(), nullptr);
    std::vector<std::string> events;
    first.service()->setHandlers({
        [&](const std::vector<std::filesystem::path>& files) {
            for (const auto& file : files) events.push_back("file " + file.string());
        },
        [&](const std::string& url) { events.push_back("url " + url); },
        [&] { events.emplace_back("activate"); },
    });

    const auto withFiles = launch({"/movies/one two.mov", oauth, "/movies/caf\xe9.mov"});
    EXPECT_EQ(withFiles.status, 0);
    EXPECT_EQ(withFiles.output, "forwarded\n");
    const auto bare = launch({});
    EXPECT_EQ(bare.status, 0);
    EXPECT_EQ(bare.output, "forwarded\n");

    ASSERT_TRUE(test::processEventsUntil([&] { return events.size() >= 4; }));
    EXPECT_EQ(events, (std::vector<std::string>{"file /movies/one two.mov", "file /movies/caf\xe9.mov",
                                                "url " + oauth, "activate"}));
    EXPECT_TRUE(logged.empty());
}

TEST_F(ApplicationInstanceTest, AnOwnerThatDoesNotAnswerLeavesTheLaunchAlone) {
    auto squatter = SessionBus::connect(address());
    ASSERT_NE(squatter, nullptr);
    ASSERT_EQ(squatter->connection().interface()->registerService(applicationBusName).value(),
              QDBusConnectionInterface::ServiceRegistered);

    const ApplicationInstance instance = ApplicationInstance::start({"file:///a.mov"}, address());
    EXPECT_EQ(instance.role(), ApplicationInstance::Role::alone);
    EXPECT_NE(instance.bus(), nullptr);
    EXPECT_EQ(instance.service(), nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("The running instance did not answer (", 0), 0u) << logged[0];
    EXPECT_NE(logged[0].find("): Quillframe runs as a lone instance"), std::string::npos) << logged[0];
}

TEST_F(ApplicationInstanceTest, AnOwnerThatHangsLeavesTheLaunchAloneWithinTheForwardTimeout) {
    // The owner serves its object on this thread, which the launch's call
    // blocks: the call is never answered, as with an owner that is stopped.
    auto hung = SessionBus::connect(address());
    ASSERT_NE(hung, nullptr);
    ApplicationService owner(hung->connection());
    ASSERT_EQ(owner.claim(), ApplicationService::Claim::owned);

    const auto started = std::chrono::steady_clock::now();
    const ApplicationInstance instance = ApplicationInstance::start({"file:///a.mov"}, address());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(instance.role(), ApplicationInstance::Role::alone);
    // Within the timeout, with room for a loaded machine (two calls of the
    // bus's own timeout took 50 s).
    EXPECT_GE(waited, ApplicationInstance::forwardTimeout);
    EXPECT_LT(waited, ApplicationInstance::forwardTimeout + std::chrono::seconds(10));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("The running instance did not answer (", 0), 0u) << logged[0];
}

TEST_F(ApplicationInstanceTest, AStoppedOwnerGetsTheFilesOnceWhenItGoesOnAndTheLaunchRunsAlone) {
    const auto peer = startPeer("answer");
    ASSERT_NE(peer, nullptr);
    peer->signal(SIGSTOP);
    struct Resume {
        test::ChildProcess& peer;
        ~Resume() { peer.signal(SIGCONT); }
    } const resume{*peer};

    // The launch's deadline never comes on the manual clock, so time left is
    // no reason to send the files again; only the call's own (shortened)
    // timeout passes.
    const test::ManualClockScope time;
    const ApplicationInstance instance =
        ApplicationInstance::start({"file:///a.mov"}, address(), std::chrono::milliseconds(100));
    EXPECT_EQ(instance.role(), ApplicationInstance::Role::alone);
    EXPECT_EQ(instance.service(), nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("The running instance did not answer (", 0), 0u) << logged[0];

    // Going on, the owner handles what came meanwhile in its order; an
    // Activate over the launch's connection comes after all the launch sent.
    peer->signal(SIGCONT);
    ASSERT_NE(instance.bus(), nullptr);
    EXPECT_EQ(forwardToRunningInstance(instance.bus()->connection(), {}), std::nullopt);
    EXPECT_EQ(peer->readLine(), "open file:///a.mov");
    EXPECT_EQ(peer->readLine(), "activate");
}

TEST_F(ApplicationInstanceTest, AnOwnerThatQuitsWithoutAnsweringLeavesTheNameAndTheFilesToTheLaunch) {
    const auto peer = startPeer("vanish");
    ASSERT_NE(peer, nullptr);

    const ApplicationInstance instance = ApplicationInstance::start({"file:///a.mov"}, address());
    EXPECT_EQ(instance.role(), ApplicationInstance::Role::primary);
    ASSERT_NE(instance.service(), nullptr);
    EXPECT_TRUE(instance.service()->ownsName());
    EXPECT_TRUE(logged.empty());
    // The call reached the owner once, which took nothing and ended.
    EXPECT_EQ(peer->readLine(), "open file:///a.mov");
    EXPECT_EQ(peer->readLine(), std::nullopt);
    EXPECT_EQ(peer->waitForExit(), 0);
}

TEST_F(ApplicationInstanceTest, WithoutASessionBusEveryLaunchRunsAlone) {
    const QString nowhere = QStringLiteral("unix:path=/nonexistent/quillframe-bus");
    const ApplicationInstance first = ApplicationInstance::start({}, nowhere);
    const ApplicationInstance second = ApplicationInstance::start({"file:///a.mov"}, nowhere);
    for (const auto* instance : {&first, &second}) {
        EXPECT_EQ(instance->role(), ApplicationInstance::Role::alone);
        EXPECT_EQ(instance->bus(), nullptr);
        EXPECT_EQ(instance->service(), nullptr);
    }
    EXPECT_EQ(logged, (std::vector<std::string>(2, "No session bus: Quillframe runs as a lone instance")));

    // The same through the desktop's own lookup of its session bus.
    const auto launched = launch({"/movies/a.mov"}, {{"DBUS_SESSION_BUS_ADDRESS", nowhere.toStdString()}});
    EXPECT_EQ(launched.status, 0);
    EXPECT_EQ(launched.output, "log: No session bus: Quillframe runs as a lone instance\nalone\n");
    // Whoever started it reads so too.
    EXPECT_EQ(launched.error, "quillframe: No session bus: Quillframe runs as a lone instance\n");
}

}  // namespace
}  // namespace qf

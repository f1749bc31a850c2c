#pragma once

// The fixture of the session's net tests: a GG test server, a profile that
// logs in to it as Alice, a real Network, and a recording owner in place of
// the main window (SessionRecorders.h).

#include "tests/model/SettingsFolder.h"
#include "tests/net/GGServerFixture.h"
#include "tests/net/session/SessionRecorders.h"

#include "catalogue/Messages.h"
#include "model/Person.h"
#include "model/Profile.h"
#include "model/UserAlert.h"
#include "model/Userlist.h"
#include "net/ConversationWindow.h"
#include "net/Network.h"
#include "net/NetworkOwner.h"

#include <Autolock.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

constexpr const char* kSessionProfile = "Session";

// The alerts the session shows, recorded instead of shown.
class AlertRecorder {
public:
	AlertRecorder() { SetUserAlertFunction(&AlertRecorder::_Record); }
	~AlertRecorder() { SetUserAlertFunction(nullptr); }

	static std::vector<std::string> Texts()
	{
		std::lock_guard<std::mutex> lock(sLock);
		return sTexts;
	}

	static bool WaitForCount(size_t count, std::chrono::milliseconds timeout)
	{
		std::unique_lock<std::mutex> lock(sLock);
		return sChanged.wait_for(lock, timeout, [&] { return sTexts.size() >= count; });
	}

	static void Clear()
	{
		std::lock_guard<std::mutex> lock(sLock);
		sTexts.clear();
	}

private:
	static void _Record(const char* title, const char* text, const char* button)
	{
		{
			std::lock_guard<std::mutex> lock(sLock);
			sTexts.push_back(std::string(title) + ": " + text);
		}
		sChanged.notify_all();
	}

	static inline std::mutex sLock;
	static inline std::condition_variable sChanged;
	static inline std::vector<std::string> sTexts;
};


class SessionTest : public GGServerTest {
protected:
	explicit SessionTest(GGServerConfig config = GGServerConfig())
		:
		GGServerTest(config)
	{
	}

	void SetUp() override
	{
		GGServerTest::SetUp();
		if (HasFatalFailure())
			return;
		AlertRecorder::Clear();
		profile.SetUIN(kAlice);
		profile.SetPassword("secret");
		profile.SetServerHost("127.0.0.1");
		profile.SetServerPort(server.Port());
		profile.SetAutoStatus(GG_STATUS_AVAIL);
		profile.SetNeedImport(false);
		Userlist* userlist = profile.GetUserlist();
		userlist->Add(kBob, "Bob", "", "", "Bob", "", "");
		userlist->Add(kCarol, "Carol", "", "", "Carol", "", "");
		userlist->SetValid(true);
		profile.SetProfileName(kSessionProfile);
		ASSERT_EQ(profile.Save(), B_OK);
	}

	void TearDown() override
	{
		QuitNetwork();
	}

	// A controller for `profile`, reporting to the recording owner.
	Network* MakeNetwork()
	{
		network = new Network(&profile);
		network->GotWindow(&owner);
		owner.Serve(network);
		return network;
	}

	void QuitNetwork()
	{
		if (network == nullptr)
			return;
		owner.Serve(nullptr);
		network->GotWindow(nullptr);
		network->Quit();
		network = nullptr;
	}

	// Logs in with the profile's start status and waits for "Connected"
	// and for the server to have taken what the login follow-up sent (the
	// notify list or the list request): whatever the server sends from
	// then on comes after its answer to that.
	::testing::AssertionResult Connect()
	{
		if (network == nullptr)
			MakeNetwork();
		uint64_t before = server.LastSerial();
		network->Login();
		if (!owner.reports.WaitForText(SET_CONN_DESCRIPTION, "Connected"))
			return ::testing::AssertionFailure() << "no \"Connected\"";
		if (!server.WaitForLogin(kAlice, kTimeout))
			return ::testing::AssertionFailure() << "the server saw no login";
		// The list request, or the last packet of the notify list (GG 10 or
		// GG 8 style).
		auto isFollowUp = [](uint32_t type) {
			return type == kGGUserlistRequest || type == kGGNotify105Last
				|| type == kGGNotify105ListEmpty || type == 0x10 || type == 0x12;
		};
		auto end = std::chrono::steady_clock::now() + kTimeout;
		for (uint64_t after = before;;) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				end - std::chrono::steady_clock::now());
			std::optional<GGPacketRecord> packet = server.WaitForPacket(
				{ .uin = kAlice, .after = after }, std::max(left, std::chrono::milliseconds(0)));
			if (!packet)
				return ::testing::AssertionFailure() << "no login follow-up";
			if (isFollowUp(packet->type))
				return ::testing::AssertionSuccess();
			after = packet->serial;
		}
	}

	// Once this returns, every report posted to the owner before the call
	// has been recorded.
	::testing::AssertionResult SyncOwner()
	{
		static constexpr uint32 kSync = 'sync';
		size_t before = owner.reports.Count(kSync);
		if (owner.ReportTarget().SendMessage(kSync) != B_OK)
			return ::testing::AssertionFailure() << "the owner takes no message";
		if (!owner.reports.WaitForCount(kSync, before + 1))
			return ::testing::AssertionFailure() << "the owner did not get to the mark";
		return ::testing::AssertionSuccess();
	}

	// The status of a contact, read under the contact-list lock.
	int32 StatusOf(uint32 uin)
	{
		Userlist* userlist = profile.GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		Person* person = userlist->Find(uin);
		return person != nullptr ? person->GetStatus() : -1;
	}

	std::string DescriptionOf(uint32 uin)
	{
		Userlist* userlist = profile.GetUserlist();
		BAutolock lock(userlist->ContactListLock());
		Person* person = userlist->Find(uin);
		return person != nullptr ? person->GetDescription() : std::string("<none>");
	}

	// Waits until `condition` holds, checking it every few milliseconds.
	static bool Eventually(const std::function<bool()>& condition,
		std::chrono::milliseconds timeout = std::chrono::seconds(10))
	{
		auto end = std::chrono::steady_clock::now() + timeout;
		while (!condition()) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return true;
	}

	AlertRecorder alerts;
	// The profile's folder, where its files (and an import's backup) go.
	SettingsFolder settings;
	Profile profile;
	RecordingOwner owner{&profile};
	Network* network = nullptr;
};

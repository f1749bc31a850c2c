#pragma once

// The fixture of the GG test server's net tests: a started server with three
// accounts, and helpers that log libgadu clients in to it. Clients are
// locals of each test, so they end before the server does.

#include <GGTestClient.h>
#include <GGProtocol.h>
#include <GGTestServer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

constexpr uint32_t kAlice = 1234567;
constexpr uint32_t kBob = 7654321;
constexpr uint32_t kCarol = 2222222;
constexpr auto kTimeout = std::chrono::seconds(5);
// How long to wait for something that must not happen.
constexpr auto kQuietPeriod = std::chrono::milliseconds(300);

// "ąśź ĄŚŹ" as UTF-8 (what the server sends) and as the CP1250 bytes a
// CP1250 session hands to the application.
inline const std::string kPolishUtf8 = "\xc4\x85\xc5\x9b\xc5\xba \xc4\x84\xc5\x9a\xc5\xb9";
inline const std::string kPolishCp1250 = "\xb9\x9c\x9f \xa5\x8c\x8f";


class GGServerTest : public ::testing::Test {
protected:
	explicit GGServerTest(GGServerConfig config = GGServerConfig())
		:
		server(config)
	{
		// Keep the test output to what fails; the log stays readable through
		// LogLines(), and OWLTALK_GGSERVER_LOG=1 shows it as it happens.
		if (getenv("OWLTALK_GGSERVER_LOG") == nullptr)
			server.SetLogHandler(nullptr);
	}

	void SetUp() override
	{
		server.AddAccount(kAlice, "secret");
		server.AddAccount(kBob, "haslo");
		server.AddAccount(kCarol, "trzecie");
		ASSERT_TRUE(server.Start()) << server.ErrorText();
	}

	static std::string PasswordOf(uint32_t uin)
	{
		switch (uin) {
			case kAlice: return "secret";
			case kBob: return "haslo";
			case kCarol: return "trzecie";
		}
		return std::string();
	}

	// Logs `client` in as `uin` with its real password.
	::testing::AssertionResult LogIn(GGTestClient& client, uint32_t uin,
		int status = GG_STATUS_AVAIL, const std::string& description = std::string(),
		gg_encoding_t encoding = GG_ENCODING_CP1250, int protocol = 0)
	{
		GGTestLogin login;
		login.protocol = protocol;
		login.uin = uin;
		login.password = PasswordOf(uin);
		login.status = status;
		login.description = description;
		login.encoding = encoding;
		if (!client.Login(server.Port(), login)) {
			return ::testing::AssertionFailure() << "gg_login as " << uin
				<< " failed, errno " << client.LoginErrno();
		}
		return ::testing::AssertionSuccess();
	}

	// Sends the notify list and waits until the server has it.
	::testing::AssertionResult Watch(GGTestClient& client, uint32_t uin,
		std::vector<uin_t> contacts)
	{
		uint64_t before = server.LastSerial();
		if (gg_notify(client.Session(), contacts.empty() ? nullptr : contacts.data(),
				int(contacts.size())) != 0) {
			return ::testing::AssertionFailure() << "gg_notify failed";
		}
		bool gg8 = client.Session()->protocol_version < 0x40;
		GGPacketFilter filter;
		filter.uin = uin;
		if (gg8)
			filter.type = contacts.empty() ? kGGListEmpty : kGGNotifyLast;
		else
			filter.type = contacts.empty() ? kGGNotify105ListEmpty : kGGNotify105Last;
		filter.after = before;
		if (!server.WaitForPacket(filter, kTimeout))
			return ::testing::AssertionFailure() << "the server did not get the list";
		return ::testing::AssertionSuccess();
	}

	GGTestServer server;
};

#pragma once

// What the process tests share: the two signatures, a fixture that serves a
// MessageRecorder to other processes as this process's application, and a
// helper to start the helper program.

#include <Messenger.h>
#include <SocketTransport.h>

#include <gtest/gtest.h>

#include <string>

#include "ChildProcess.h"
#include "MessageRecorder.h"
#include "TemporaryRuntime.h"

constexpr const char* kTestSignature = "application/x-vnd.OwlTalk-IpcTest";
constexpr const char* kHelperSignature = "application/x-vnd.OwlTalk-IpcHelper";

class ServedRecorderTest : public testing::Test {
protected:
	void SetUp() override
	{
		fRecorder = new MessageRecorder;
		fRecorder->Run();
		ASSERT_EQ(B_OK, BPrivate::SocketTransport::Default()->StartServing(kTestSignature,
			fRecorder));
	}

	void TearDown() override
	{
		BPrivate::SocketTransport::Default()->StopServing();
		MessageRecorder::End(fRecorder);
	}

	// Starts the helper program in `mode` and waits for it to be ready.
	static bool StartHelper(ChildProcess& helper, const char* mode = "app",
		const char* signature = kHelperSignature)
	{
		return helper.Start({ ipc_test_helper_path(), mode, signature })
			&& helper.WaitForLine("ready");
	}

	BMessenger Recorder() const { return BMessenger(fRecorder); }

	// Declared first: the runtime folder exists before anything serves.
	TemporaryRuntime fRuntime;
	MessageRecorder* fRecorder = nullptr;
};

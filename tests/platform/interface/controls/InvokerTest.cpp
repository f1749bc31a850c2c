// BInvoker and BControl::Invoke without windows: targets, message
// ownership, and the fields a control adds.

#include "ControlsTesting.h"

#include <Control.h>
#include <Invoker.h>

using namespace controls_testing;

namespace {

// Sends messages to a recorder that is both handler and looper, so what arrived can be read back
// from its log. Invoke's return value only tells whether the message went out, so the tests that
// check contents wait on the log first. The failure cases check the returned status alone. The
// last test sends nothing and covers the state a control keeps for itself.
constexpr uint32 kCommand = 'invk';

TEST(InvokerTest, Invoke_SendsACopyToTheTarget)
{
	testing_support::Watchdog watchdog(30.0, "invoker test");
	auto recorder = MessageRecorder::Start();
	// The invoker owns this message from its constructor on, so the test does not delete it.
	BMessage* message = new BMessage(kCommand);
	message->AddInt32("number", 7);
	BInvoker invoker(message, recorder.get());
	EXPECT_EQ(invoker.Command(), kCommand);
	EXPECT_TRUE(invoker.IsTargetLocal());
	BLooper* looper = nullptr;
	EXPECT_EQ(invoker.Target(&looper), recorder.get());
	EXPECT_EQ(looper, recorder.get());

	ASSERT_EQ(invoker.Invoke(), B_OK);
	// A message passed to Invoke is sent in place of the invoker's own and stays the caller's,
	// which is why it can live on the stack.
	BMessage other('othr');
	ASSERT_EQ(invoker.Invoke(&other), B_OK);
	auto first = recorder->Log().WaitFor(kCommand);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->GetInt32("number", 0), 7);
	EXPECT_NE(recorder->Log().WaitFor('othr'), nullptr);
	// The invoker keeps its own message.
	EXPECT_EQ(invoker.Message(), message);
}

TEST(InvokerTest, Failures_AreReportedNotIgnored)
{
	BInvoker empty;
	EXPECT_EQ(empty.Invoke(), B_BAD_VALUE);
	EXPECT_EQ(empty.Command(), 0u);

	// A handler that belongs to no looper cannot be a target.
	BHandler loose("loose");
	BInvoker invoker(new BMessage(kCommand), nullptr);
	EXPECT_EQ(invoker.SetTarget(&loose), B_BAD_VALUE);
	EXPECT_EQ(invoker.Target(), nullptr);
	EXPECT_NE(invoker.Invoke(), B_OK);

	// A target that has gone.
	auto recorder = MessageRecorder::Start();
	ASSERT_EQ(invoker.SetTarget(recorder.get()), B_OK);
	// The invoker still refers to the recorder here, so the failure has to come from sending to a
	// looper that no longer exists.
	recorder.reset();
	EXPECT_EQ(invoker.Invoke(), B_BAD_PORT_ID);
}

TEST(InvokerTest, ControlInvoke_AddsWhenAndSourceToACopy)
{
	testing_support::Watchdog watchdog(30.0, "control invoke test");
	auto recorder = MessageRecorder::Start();
	BMessage* message = new BMessage(kCommand);
	// Stale fields of the same names are replaced, not repeated.
	message->AddInt64("when", 1);
	BControl control(BRect(0, 0, 10, 10), "control", "Label", message, B_FOLLOW_NONE, 0);
	ASSERT_EQ(control.SetTarget(recorder.get()), B_OK);
	// Taken before Invoke, so a fresh time stamp cannot be smaller, while the stale value 1 would
	// be.
	bigtime_t before = system_time();
	ASSERT_EQ(control.Invoke(), B_OK);
	auto sent = recorder->Log().WaitFor(kCommand);
	ASSERT_NE(sent, nullptr);
	int32 count = 0;
	type_code type;
	ASSERT_EQ(sent->GetInfo("when", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	EXPECT_GE(sent->GetInt64("when", 0), before);
	void* source = nullptr;
	ASSERT_EQ(sent->FindPointer("source", &source), B_OK);
	EXPECT_EQ(source, &control);
	// The control's own message still says 1, which shows that the new fields went into the copy.
	EXPECT_EQ(control.Message()->GetInt64("when", 0), 1);

	// No message: nothing to send.
	control.SetMessage(nullptr);
	EXPECT_EQ(control.Invoke(), B_BAD_VALUE);
}

TEST(InvokerTest, ControlValueLabelAndEnabled_AreKept)
{
	BControl control(BRect(0, 0, 10, 10), "control", "Label", nullptr, B_FOLLOW_NONE,
		B_NAVIGABLE);
	EXPECT_STREQ(control.Label(), "Label");
	control.SetLabel(nullptr);
	EXPECT_EQ(control.Label(), nullptr);
	control.SetValue(B_CONTROL_ON);
	EXPECT_EQ(control.Value(), B_CONTROL_ON);
	control.SetValueNoUpdate(B_CONTROL_PARTIALLY_ON);
	EXPECT_EQ(control.Value(), B_CONTROL_PARTIALLY_ON);

	// Disabling leaves keyboard navigation; enabling gives it back.
	control.SetEnabled(false);
	EXPECT_FALSE(control.IsEnabled());
	// Flags() is a bit mask, so only the navigation bit is tested and other flags do not matter.
	EXPECT_EQ(control.Flags() & B_NAVIGABLE, 0u);
	control.SetEnabled(true);
	EXPECT_NE(control.Flags() & B_NAVIGABLE, 0u);
}

}  // namespace

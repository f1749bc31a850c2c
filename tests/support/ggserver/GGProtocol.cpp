/*
 * Turns a packet type number into the name shown in log lines and error texts. The lookup is split
 * by direction because the two sides reuse numbers, so a type alone does not identify a packet. It
 * keeps no state.
 */
#include "GGProtocol.h"


// The result is never null and points to a string literal, so callers may keep it and must not
// free it.
const char*
gg_packet_name(uint32_t type, bool fromServer)
{
	// Type 0x0f needs the direction: from the server it is GG_STATUS60, from a client
	// GG_NOTIFY_FIRST. In a single switch the two constants would be duplicate case labels, which
	// do not compile.
	if (fromServer) {
		switch (type) {
			case kGGWelcome: return "GG_WELCOME";
			case kGGStatus: return "GG_STATUS";
			case kGGLoginOk: return "GG_LOGIN_OK";
			case kGGSendMessageAck: return "GG_SEND_MSG_ACK";
			case kGGPong: return "GG_PONG";
			case kGGLoginFailed: return "GG_LOGIN_FAILED";
			case kGGDisconnecting: return "GG_DISCONNECTING";
			case kGGNotifyReply: return "GG_NOTIFY_REPLY";
			case kGGDisconnectAck: return "GG_DISCONNECT_ACK";
			case kGGStatus60: return "GG_STATUS60";
			case kGGUserlistReply: return "GG_USERLIST_REPLY";
			case kGGRecvMessage80: return "GG_RECV_MSG80";
			case kGGLogin80Ok: return "GG_LOGIN80_OK";
			case kGGStatus80: return "GG_STATUS80";
			case kGGNotifyReply80: return "GG_NOTIFY_REPLY80";
			case kGGLogin80Failed: return "GG_LOGIN80_FAILED";
			case kGGRecvMessage110: return "GG_RECV_MSG110";
			case kGGSendMessageAck110: return "GG_SEND_MSG_ACK110";
			case kGGLogin110Ok: return "GG_LOGIN110_OK";
			case kGGPong110: return "GG_PONG110";
			case kGGUserlist100Reply: return "GG_USERLIST100_REPLY";
			case kGGUserlist100Version: return "GG_USERLIST100_VERSION";
			case kGGTypingNotification: return "GG_TYPING_NOTIFICATION";
		}
	} else {
		switch (type) {
			case kGGPing: return "GG_PING";
			case kGGUserlistRequest: return "GG_USERLIST_REQUEST";
			case kGGNewStatus80: return "GG_NEW_STATUS80";
			case kGGRecvMessageAck: return "GG_RECV_MSG_ACK";
			case kGGNotify105First: return "GG_NOTIFY105_FIRST";
			case kGGNotify105Last: return "GG_NOTIFY105_LAST";
			case kGGNotify105ListEmpty: return "GG_NOTIFY105_LIST_EMPTY";
			case kGGAddNotify105: return "GG_ADD_NOTIFY105";
			case kGGRemoveNotify105: return "GG_REMOVE_NOTIFY105";
			case kGGSendMessage110: return "GG_SEND_MSG110";
			case kGGLogin105: return "GG_LOGIN105";
			case kGGLogin80: return "GG_LOGIN80";
			case kGGAck110: return "GG_ACK110";
			case kGGNotifyFirst: return "GG_NOTIFY_FIRST";
			case kGGNotifyLast: return "GG_NOTIFY_LAST";
			case kGGListEmpty: return "GG_LIST_EMPTY";
			case kGGAddNotify: return "GG_ADD_NOTIFY";
			case kGGRemoveNotify: return "GG_REMOVE_NOTIFY";
			case kGGSendMessage80: return "GG_SEND_MSG80";
			case kGGTypingNotification: return "GG_TYPING_NOTIFICATION";
			case kGGUserlist100Request: return "GG_USERLIST100_REQUEST";
		}
	}
	// Reached by a type that has no entry for its direction, such as 0x07 from a client, so
	// unexpected packets can still be logged.
	return "unknown";
}

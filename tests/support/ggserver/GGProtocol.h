#pragma once

// Numbers of the GG protocol 0x40 as the test server speaks it with libgadu
// 1.12.2: packet types, status values, acknowledgement and contact-list
// request codes. They carry a kGG prefix so that they never collide with the
// GG_* macros of <libgadu.h>, which tests include beside this header.

#include <cstdint>

// Every packet: u32 LE type, u32 LE payload length, payload.
constexpr uint32_t kGGHeaderSize = 8;
// The largest payload libgadu accepts; the server holds clients to it too.
constexpr uint32_t kGGMaxPayload = 65535;

// Server to client.
constexpr uint32_t kGGWelcome = 0x01;
constexpr uint32_t kGGStatus = 0x02;                // legacy
constexpr uint32_t kGGLoginOk = 0x03;
constexpr uint32_t kGGSendMessageAck = 0x05;
constexpr uint32_t kGGPong = 0x07;
constexpr uint32_t kGGLoginFailed = 0x09;
constexpr uint32_t kGGDisconnecting = 0x0b;
constexpr uint32_t kGGNotifyReply = 0x0c;           // legacy
constexpr uint32_t kGGDisconnectAck = 0x0d;
constexpr uint32_t kGGStatus60 = 0x0f;              // legacy
constexpr uint32_t kGGUserlistReply = 0x10;
constexpr uint32_t kGGRecvMessage80 = 0x2e;
constexpr uint32_t kGGLogin80Ok = 0x35;
constexpr uint32_t kGGStatus80 = 0x36;
constexpr uint32_t kGGNotifyReply80 = 0x37;
constexpr uint32_t kGGLogin80Failed = 0x43;
constexpr uint32_t kGGRecvMessage110 = 0x7e;
constexpr uint32_t kGGSendMessageAck110 = 0x87;
constexpr uint32_t kGGLogin110Ok = 0x9d;
constexpr uint32_t kGGPong110 = 0xa1;
constexpr uint32_t kGGUserlist100Reply = 0x41;
constexpr uint32_t kGGUserlist100Version = 0x5c;
// Both ways: a sender's typing (u16 length, u32 number).
constexpr uint32_t kGGTypingNotification = 0x59;

// Client to server.
constexpr uint32_t kGGPing = 0x08;
constexpr uint32_t kGGUserlistRequest = 0x16;
constexpr uint32_t kGGNewStatus80 = 0x38;
constexpr uint32_t kGGRecvMessageAck = 0x46;
constexpr uint32_t kGGNotify105First = 0x77;
constexpr uint32_t kGGNotify105Last = 0x78;
constexpr uint32_t kGGNotify105ListEmpty = 0x79;
constexpr uint32_t kGGAddNotify105 = 0x7b;
constexpr uint32_t kGGRemoveNotify105 = 0x7c;
constexpr uint32_t kGGSendMessage110 = 0x7d;
constexpr uint32_t kGGLogin105 = 0x83;
// The GG 8 login (protocol 0x2e and older clients): a binary record.
constexpr uint32_t kGGLogin80 = 0x31;
constexpr uint8_t kGGHashSha1 = 0x02;
constexpr uint32_t kGGAck110 = 0x86;
// What libgadu sends at GG 8 (protocol 0x2e and older) where GG 10 has its
// own packets: the contact list as records of u32 number and one type
// byte (0x0f, 0x10, 0x12 for an empty one, 0x0d and 0x0e one at a time),
// and the binary message 0x2d with its HTML (UTF-8) and plain (CP1250)
// parts. (Some of these numbers mean other packets from the server.)
constexpr uint32_t kGGNotifyFirst = 0x0f;
constexpr uint32_t kGGNotifyLast = 0x10;
constexpr uint32_t kGGListEmpty = 0x12;
constexpr uint32_t kGGAddNotify = 0x0d;
constexpr uint32_t kGGRemoveNotify = 0x0e;
constexpr uint32_t kGGSendMessage80 = 0x2d;
// The GG 10 contact list: u8 type, u32 version, u8 format, u8 1, then the
// list deflated (zlib).
constexpr uint32_t kGGUserlist100Request = 0x40;

// Status values (the low byte; higher bits are flags).
constexpr uint32_t kGGStatusNotAvailable = 0x01;
constexpr uint32_t kGGStatusAvailable = 0x02;
constexpr uint32_t kGGStatusBusy = 0x03;
constexpr uint32_t kGGStatusAvailableDescription = 0x04;
constexpr uint32_t kGGStatusBusyDescription = 0x05;
constexpr uint32_t kGGStatusBlocked = 0x06;
constexpr uint32_t kGGStatusInvisible = 0x14;
constexpr uint32_t kGGStatusNotAvailableDescription = 0x15;
constexpr uint32_t kGGStatusInvisibleDescription = 0x16;
constexpr uint32_t kGGStatusFreeForChat = 0x17;
constexpr uint32_t kGGStatusFreeForChatDescription = 0x18;
constexpr uint32_t kGGStatusDoNotDisturb = 0x21;
constexpr uint32_t kGGStatusDoNotDisturbDescription = 0x22;
constexpr uint32_t kGGStatusMask = 0xff;
constexpr uint32_t kGGStatusFriendsOnlyFlag = 0x8000;
constexpr uint32_t kGGMaxDescription = 255;

// Types of the notify-list entries (GG 10.5 contact packets).
constexpr uint8_t kGGContactOffline = 0x01;
constexpr uint8_t kGGContactNormal = 0x03;
constexpr uint8_t kGGContactBlocked = 0x04;

// Message classes and acknowledgement statuses.
constexpr uint32_t kGGClassQueued = 0x01;
constexpr uint32_t kGGClassChat = 0x08;
constexpr uint32_t kGGAckBlocked = 0x01;
constexpr uint32_t kGGAckDelivered = 0x02;
constexpr uint32_t kGGAckQueued = 0x03;
constexpr uint32_t kGGAckMailboxFull = 0x04;
constexpr uint32_t kGGAckNotDelivered = 0x06;

// Contact-list (userlist) requests and replies.
constexpr uint8_t kGGUserlistPut = 0x00;
constexpr uint8_t kGGUserlistPutMore = 0x01;
constexpr uint8_t kGGUserlistGet = 0x02;
constexpr uint8_t kGGUserlistPutReply = 0x00;
constexpr uint8_t kGGUserlistPutMoreReply = 0x02;
constexpr uint8_t kGGUserlistGetMoreReply = 0x04;
constexpr uint8_t kGGUserlistGetReply = 0x06;

// GG 10 contact-list requests (0x40) and replies (0x41).
constexpr uint8_t kGGUserlist100Put = 0x00;
constexpr uint8_t kGGUserlist100Get = 0x02;
constexpr uint8_t kGGUserlist100ReplyList = 0x00;
constexpr uint8_t kGGUserlist100ReplyUpToDate = 0x01;
constexpr uint8_t kGGUserlist100ReplyAck = 0x10;
constexpr uint8_t kGGUserlist100ReplyReject = 0x12;
constexpr uint8_t kGGUserlist100FormatNone = 0x00;

// Name of a packet type for logs ("GG_STATUS80"), or "unknown".
const char* gg_packet_name(uint32_t type, bool fromServer);

#pragma once

// TraceMasker: blots the account's password out of libgadu's debug lines
// where libgadu puts it. At its full level libgadu never writes the
// password itself, but it does write what the password can be found from,
// given the seed it also writes:
//
// - the login hash, in "challenge ... --> SHA1 hash: ..." (or "GG32
//   hash") before a GG 8.0 login;
// - the login packet's hex dump (GG_LOGIN80, 0x31: the 64-byte hash field;
//   GG_LOGIN105, 0x83: protobuf field 3), in both the hex and the
//   character columns.
//
// Those are blotted out with '*', keeping the dump's layout. In the clear a
// password is blotted out ("********") where it stands as a value: a form
// field that holds one ("fmpwd=", "pwd=", "password=", as libgadu writes
// its password change and registration forms), and a registered secret
// given as "secret" or =secret. Anywhere else its letters are left alone: a
// short password is found inside ordinary words ("gg_recv_packet", "a
// pong"), and blotting those out would spoil the trace and give the
// password away.
//
// Fed the lines of one thread in order (a dump is a line per 16 bytes, and
// where the hash lies depends on the packet's earlier bytes); not locked.

#include <cstdint>
#include <string>
#include <vector>

class TraceMasker {
public:
	// Masks one line (with or without its '\n') in place. `secrets` are the
	// registered passwords.
	void Mask(std::string& line, const std::vector<std::string>& secrets);

private:
	// False when `line` is not a line of libgadu's hex dump.
	bool _MaskDumpLine(std::string& line);
	// Where the secret lies in the packet whose first bytes are fPacket:
	// [*start, *end), or false when it is not (yet) known.
	bool _SecretRange(size_t* start, size_t* end) const;
	static void _MaskHash(std::string& line);
	static void _MaskValues(std::string& line, const std::vector<std::string>& secrets);

	// The bytes of the packet being dumped, as far as its dump has come.
	std::vector<uint8_t> fPacket;
	// The dump in progress is of a packet with no secret in it.
	bool fPlainPacket = false;
};

#pragma once

// find_directory: where the well-known per-user folders are.
//
//   B_USER_DIRECTORY            $HOME (else the password database's home)
//   B_USER_SETTINGS_DIRECTORY   $XDG_CONFIG_HOME, else ~/.config
//   B_USER_DATA_DIRECTORY       $XDG_DATA_HOME, else ~/.local/share
//   B_USER_CACHE_DIRECTORY      $XDG_CACHE_HOME, else ~/.cache
//   B_SYSTEM_TEMP_DIRECTORY     $TMPDIR, else /tmp
//
// Environment values count only when they are absolute paths. With create,
// missing folders are made (owner-only for the per-user ones). Reads the
// environment on every call; safe to call from any thread that does not
// change the environment at the same time.

#include <StorageDefs.h>

class BPath;

enum directory_which {
	B_USER_DIRECTORY,
	B_USER_SETTINGS_DIRECTORY,
	B_USER_DATA_DIRECTORY,
	B_USER_CACHE_DIRECTORY,
	B_SYSTEM_TEMP_DIRECTORY,
};

status_t find_directory(directory_which which, BPath* path, bool create = false);

#pragma once

// Makes the contact list store's messages to the user ("Lista",
// "Not implemented yet") real alerts: an information BAlert with the given
// title, text and one button, run to completion on the calling thread.
// Called once at start-up, before any window or connection thread exists.
void InstallUserAlerts();

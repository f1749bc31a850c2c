#pragma once

// Makes the model's messages to the user real alerts, with the given title,
// text and one button: ShowUserAlert an information BAlert run to
// completion on the calling thread, ShowUserNotice a warning BAlert that is
// shown and left to the user (the caller goes on at once). Called once at
// start-up, before any window or connection thread exists.
void InstallUserAlerts();

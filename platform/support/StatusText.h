#pragma once

// Human-readable text of a status_t code, for trace lines and alerts.

#include <SupportDefs.h>

// Never null; codes without a text of their own read "General error".
const char* status_text(status_t code);

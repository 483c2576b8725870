// The handles the library gives out: channels (streams and recordings) and encoders. A handle
// is never reused, so a stale one is refused with BASS_ERROR_HANDLE.
#pragma once

#include <memory>
#include <vector>

#include "platform/bass/bassenc.h"

class cBassChannel;
class cBassEncoder;

// Registers a channel and gives it its handle.
DWORD bass_add_channel(const std::shared_ptr<cBassChannel>& channel);

// The channel of a handle, or null.
std::shared_ptr<cBassChannel> bass_channel(DWORD handle);

// Removes a channel from the table (the caller frees it); null when there is none.
std::shared_ptr<cBassChannel> bass_take_channel(DWORD handle);

// Every registered channel's handle.
std::vector<DWORD> bass_channel_handles();

// Registers an encoder under the next handle and returns it.
HENCODE bass_add_encoder(const std::shared_ptr<cBassEncoder>& encoder);

// The encoder of a handle, or null.
std::shared_ptr<cBassEncoder> bass_encoder(DWORD handle);

// Removes an encoder from the table; null when there is none.
std::shared_ptr<cBassEncoder> bass_take_encoder(DWORD handle);

// The next free handle value (channels, encoders and plug-ins share one sequence).
DWORD bass_next_handle();

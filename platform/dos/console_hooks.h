// The hooks the console registered with set_console_hooks, for the layer's own use.
#pragma once

#include "platform/dos/dos.h"

namespace dos {

const console_hooks& registered_console_hooks();

} // namespace dos

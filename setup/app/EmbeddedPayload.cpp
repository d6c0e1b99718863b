#include "setup/app/EmbeddedPayload.h"

// The archive is assembled into the read-only data of the program at build time; the build
// passes its path in TORVO_PAYLOAD_FILE and recompiles this file when the archive changes.
#define TORVO_STRINGIFY2(x) #x
#define TORVO_STRINGIFY(x) TORVO_STRINGIFY2(x)

__asm__(".section .rodata\n"
        ".balign 16\n"
        ".global torvo_payload_begin\n"
        ".hidden torvo_payload_begin\n"
        "torvo_payload_begin:\n"
        ".incbin \"" TORVO_STRINGIFY(TORVO_PAYLOAD_FILE) "\"\n"
                                                         ".global torvo_payload_end\n"
                                                         ".hidden torvo_payload_end\n"
                                                         "torvo_payload_end:\n"
                                                         ".previous\n");

extern "C" const uint8_t torvo_payload_begin[];
extern "C" const uint8_t torvo_payload_end[];

std::span<const uint8_t> EmbeddedPayload()
{
    return {torvo_payload_begin, static_cast<size_t>(torvo_payload_end - torvo_payload_begin)};
}

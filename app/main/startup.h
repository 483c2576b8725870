// Start-up and shutdown of vocamor: brings the system up in its fixed order, runs the main
// cycle under a guard and, on the way out, speaks the shutdown prompts and ends as the exit
// request says (switch off, or one of the two restarts). A factory-reset marker diverts the
// start into a wipe of the runtime folder and a reboot.
#pragma once

#include <functional>

// The preset online library that start-up adds to the library list (UTF-8 name, address).
extern const char kPresetLibraryName[];
extern const char kPresetLibraryAddress[];

// Called last when the resources are released before the process ends, so that what the host
// runs beside the program (the board simulator) is gone before static objects are destroyed.
void startup_set_host_release(std::function<void()> release);

// The minimal resource set: keyboard, sound output, hardware bridge, remote keyboard, key
// clicks and the tick. False only when there is no wave output device.
bool init_factory_reset_resources();

// init_factory_reset_resources, then board kind, settings, player events, jacks and the
// start-up reports.
bool init_resources();

// Releases the resources in order; with powerOff it switches the device off and never returns.
void deinit_resources(bool powerOff);

// Installs the upward hooks that start-up owns: speech, keys, the two bridge interfaces, the
// device reports, the mode services and the menu hooks.
void install_startup_hooks();

// Gives the service, update and settings-file items of the settings menu their actions.
void attach_service_menu_actions();

// The settings-driven steps between init_resources and the main cycle: wait-sound gate,
// synthesiser volumes, RHVoice, volume, key clicks, codec set-up, language, clock check, preset
// library, USB host power and LED.
void start_services();

// The value of "aloud_packets" (default 1) as a boolean: whether network activity is audible.
bool get_aloud_packets();

// Whether "/Internal Card/RUNTIME/defreset.bin" can be opened (any content, even empty).
bool factory_reset_requested();

// The factory-reset road: wipe with a progress sound, reboot request, process end with 0
// after success and 1 after a failure.
[[noreturn]] void factory_reset_road();

// Runs the main cycle; an exception in it is logged and turned into a restart request.
void RunMainCycleWithSeh();

// The way out of the running program: stores, shutdown prompts, then the end the exit request
// asks for (switch off for 3, restart for 1 and 2, plain end for 0).
[[noreturn]] void shutdown_and_end();

// The whole program; returns only after a failed start.
int vocamor_main();

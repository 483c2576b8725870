// The device's system interface as the program calls it: handles and waits, events,
// semaphores, mutexes, threads, message queues, stream devices, serial ports and the local
// time. Include this one header, or the single headers for less.
#pragma once

#include "platform/wince/comm.h"
#include "platform/wince/devices.h"
#include "platform/wince/devnotify.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/msgqueue.h"
#include "platform/wince/mutexes.h"
#include "platform/wince/power.h"
#include "platform/wince/semaphores.h"
#include "platform/wince/systime.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"
#include "platform/wince/wintypes.h"

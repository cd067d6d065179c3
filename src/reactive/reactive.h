#pragma once
// Everything a screen needs of the component framework.

#include "reactive/async/blocking.h"
#include "reactive/async/channel.h"
#include "reactive/async/executor.h"
#include "reactive/async/sleep.h"
#include "reactive/async/task.h"
#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/eval.h"
#include "reactive/event.h"
#include "reactive/handle.h"
#include "reactive/js.h"
#include "reactive/loop_check.h"
#include "reactive/ref.h"
#include "reactive/runtime.h"
#include "reactive/signal.h"

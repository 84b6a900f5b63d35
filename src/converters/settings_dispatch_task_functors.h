#pragma once
// The task functors that the task operations' dispatch runs (converters/tasks/).
#include "converters/tasks/apply_task_settings_functor.h"
#include "converters/tasks/get_task_settings_functor.h"

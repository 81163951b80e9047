// The last prompt a test's scripted prompts recorded, failing the test (not crashing it) when none came.
#pragma once

#include <gtest/gtest.h>

#include "gui_support/ScriptedPrompts.h"

inline ScriptedPrompts::Record lastPrompt(const ScriptedPrompts& prompts)
{
    if (prompts.records().empty()) {
        ADD_FAILURE() << "no prompt was shown";
        ScriptedPrompts::Record none{};
        none.kind = ScriptedPrompts::Kind::Message;
        return none;
    }
    return prompts.records().back();
}

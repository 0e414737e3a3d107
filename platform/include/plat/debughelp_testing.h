// Test hook of the crash state: what a filter starting on a crash sets, without a real fault.
#pragma once

namespace plat::testing {

// Sets or clears what plat::IsCrashing answers.
void SetCrashing(bool crashing);

}  // namespace plat::testing

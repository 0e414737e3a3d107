// Test hooks of the drawing layer.
#pragma once

namespace plat::testing {

// Replaces what GetProcAddress returns for a built-in name (AlphaBlend, GradientFill, TransparentBlt,
// SetLayeredWindowAttributes); null makes the lookup fail, so callers' own fallbacks run.
void SetBuiltinProc(const char* name, void* proc);
// Puts every built-in name back to the layer's own function.
void ResetBuiltinProcs();

}  // namespace plat::testing

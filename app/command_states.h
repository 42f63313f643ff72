// The command states that order the work: which top menu entries are enabled and which surface
// is on view. The only place that decides either.
#pragma once

class TfrmMain;

enum class TCommandState { Started, Loaded, Mosaicked, Reconstructed };

// "File" stays enabled in every state; the other entries and the surfaces follow the state.
void ApplyCommandState(TfrmMain& form, TCommandState state);

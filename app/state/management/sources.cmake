# The process-wide state of the signed-in run.
target_sources(app PRIVATE
  state/management/auth_state.h
  state/management/state_facade.cpp state/management/state_facade.h
)

# The libFuzzer targets, one fuzz/fuzz_<name>.cpp each: built as fuzzers in the fuzz build (fuzz/CMakeLists.txt)
# and run briefly as entries of the smoke test in the default build (tests/models/CMakeLists.txt).
set(PELWICK_FUZZ_TARGETS
  demand mark user objects documents reference server_error local_files
  masking preferences login_refusal contracts channel_frames embeddings)

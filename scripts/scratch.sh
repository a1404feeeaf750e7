# Sourced by the test scripts with $preset set: every test's scratch files (Python's tempfile,
# std::filesystem::temp_directory_path, mktemp) go into one folder per build, emptied when a run
# starts. A run's files stay for looking at a failure, but runs never pile up in /tmp.
kv_scratch="$PWD/build/$preset/scratch"
rm -rf "$kv_scratch"
mkdir -p "$kv_scratch"
export TMPDIR="$kv_scratch"

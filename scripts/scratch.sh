# Sourced by the test scripts with $preset set: every test's scratch files (Python's tempfile,
# std::filesystem::temp_directory_path, mktemp) go into one folder per checkout and build,
# emptied when a run starts. A run's files stay for looking at a failure, but runs never pile
# up in the temporary folder. The folder's path stays short: some checks compare paths that
# windows show in full only up to a width.
kv_scratch="${TMPDIR:-/tmp}/kv-$preset-$(printf '%s' "$PWD" | md5sum | cut -c1-8)"
rm -rf "$kv_scratch"
mkdir -p "$kv_scratch"
export TMPDIR="$kv_scratch"

# What the benchmark scripts share. Sourced after scripts/common.sh, with $root set to the
# repository.

# The shared folder, and where the corpus is built once, unless the environment names them
# (KESTROVA_SHARED, KESTROVA_CORPUS).
shared=${KESTROVA_SHARED:-$root/../shared}
corpus=${KESTROVA_CORPUS:-$HOME/.cache/kestrova/corpus}

# Builds the benchmark corpus of real photographs into $1, once.
bench_corpus() {
    local corpus=$1
    if [ ! -f "$corpus/.complete" ]; then
        bash "$shared/bench/make-corpus.sh" "$corpus"
        touch "$corpus/.complete"
    fi
}

# The CPU seconds (user and system) of a command, appended to the file $work/$1; the command's
# output is dropped.
bench_cpu() {
    local record=$1
    shift
    /usr/bin/time -f "%U %S" -o "$work/cpu" "$@" >/dev/null 2>&1
    awk '{print $1 + $2}' "$work/cpu" >>"$work/$record"
}

# The median of the numbers on standard input, one per line.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Settings for the window as it stores them, in the configuration folder $1: 50 %
# proportional, quality 90, standard encoding, into the target folder $2.
bench_window_settings() {
    mkdir -p "$1/Kestrova"
    printf '{"Software\\\\Kestrova": {"TargetFolder": "%s", "PixelSize": 0, "PercentageWidth": 50, "Proportional": 1, "ProgressiveEncoding": 0, "ChangeCompressionQuality": 1, "CompressionQuality": 90, "Language": "en"}}' \
        "$2" >"$1/Kestrova/settings.json"
}

# Starts a virtual display for the window; sets $display and $xvfb_pid (the caller stops it).
bench_start_xvfb() {
    display=:$((90 + RANDOM % 100))
    Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
}

# Builds the given targets in the Release benchmark build, $root/build/bench, and sets $build to
# it.
bench_build() {
    build="$root/build/bench"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTROVA_TESTS=OFF \
        -DKESTROVA_BENCH=ON >/dev/null
    cmake --build "$build" --target "$@" >/dev/null
}

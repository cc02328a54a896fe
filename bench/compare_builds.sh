#!/usr/bin/env bash
# Renders the same pictures with two builds of voxarel-render and compares every file they
# write with cmp: the samples at every level with and without marks, reduction to several
# screens, random tiles, every output format (files, standard output, numbered files,
# --out-dir), and masks in every readable format, from files and from standard input.
#
#   bench/compare_builds.sh OLD_RENDER NEW_RENDER [WORKDIR]
#
# OLD_RENDER and NEW_RENDER are voxarel-render binaries; WORKDIR (default: a new folder under
# /tmp) receives the inputs, the outputs of each build side by side and report.txt. Each case
# runs in a fresh folder, so neither build is asked to replace a file; the voxarel-make-samples
# beside each renderer is compared too. Exit status 0 when
# every picture is the same, 1 otherwise. Exit statuses and messages are compared as well
# and listed apart, since the wording of a message may change where a picture may not.
# Needs ImageMagick's convert, ffmpeg and python3.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 OLD_RENDER NEW_RENDER [WORKDIR]" >&2
    exit 2
fi
OLD=$(realpath "$1")
NEW=$(realpath "$2")
W=${3:-$(mktemp -d /tmp/voxarel-compare.XXXXXX)}
mkdir -p "$W"
W=$(realpath "$W")
HERE=$(cd "$(dirname "$0")" && pwd)
SAMPLES=$HERE/../samples
CONVERT=/usr/bin/convert
[ -x "$CONVERT" ] || CONVERT=convert
IN=$W/in
rm -rf "$W/old" "$W/new" "$IN"
mkdir -p "$IN"
REPORT=$W/report.txt
: >"$REPORT"

say() { echo "$*" | tee -a "$REPORT"; }

# ---------------------------------------------------------------- inputs
make_inputs() {
    cd "$IN" || exit 1
    cp "$SAMPLES/tile.bmp" "$SAMPLES/mask.bmp" .
    local m=mask.bmp
    # BMP: every depth and compression, both row orders, both header kinds.
    $CONVERT $m BMP3:m24.bmp
    $CONVERT $m -colors 200 -type Palette -compress RLE BMP3:m8-rle.bmp
    $CONVERT $m -colors 200 -type Palette -compress None BMP3:m8.bmp
    $CONVERT $m -colors 16 -type Palette -compress None BMP3:m4.bmp
    $CONVERT $m -type Bilevel BMP3:m1.bmp
    $CONVERT $m -define bmp:subtype=RGB565 BMP:m16-565.bmp
    $CONVERT $m -alpha set BMP:m32-bitfields.bmp
    $CONVERT $m BMP:m24-v5.bmp
    $CONVERT $m BMP2:m24-os2.bmp
    python3 "$HERE/bmp_variants.py" m24.bmp .
    # PNG: grey at every depth, grey with alpha, RGB, RGBA, 16-bit, palette, interlaced.
    for d in 1 2 4 8 16; do
        $CONVERT $m -colorspace Gray -depth $d -define png:color-type=0 -define png:bit-depth=$d png:m-grey$d.png
    done
    $CONVERT $m -colorspace Gray -alpha set -define png:color-type=4 png:m-greyalpha.png
    $CONVERT $m -define png:color-type=2 png:m-rgb.png
    $CONVERT $m -depth 16 -define png:color-type=2 -define png:bit-depth=16 png:m-rgb16.png
    $CONVERT $m -alpha set -define png:color-type=6 png:m-rgba.png
    $CONVERT $m -colors 100 -type Palette png8:m-palette.png
    $CONVERT $m -interlace PNG -define png:color-type=2 png:m-interlaced.png
    # Netpbm: PBM, PGM (8 and 16 bits), PPM, PAM of every tuple type.
    $CONVERT $m -type Bilevel pbm:m.pbm
    $CONVERT $m -colorspace Gray -depth 8 pgm:m.pgm
    $CONVERT $m -colorspace Gray -depth 16 pgm:m16.pgm
    $CONVERT $m -depth 8 ppm:m.ppm
    $CONVERT $m -depth 8 -type TrueColor pam:m-rgb.pam
    $CONVERT $m -depth 8 -colorspace Gray pam:m-grey.pam
    $CONVERT $m -depth 8 -alpha set -type TrueColorAlpha pam:m-rgba.pam
    $CONVERT $m -depth 16 -type TrueColor pam:m-rgb16.pam
    # Tiles in other formats, a grey tile among them.
    $CONVERT tile.bmp png:tile.png
    $CONVERT tile.bmp -depth 8 ppm:tile.ppm
    $CONVERT tile.bmp -depth 8 -type TrueColor pam:tile.pam
    $CONVERT tile.bmp -colorspace Gray -depth 8 pgm:tile-grey.pgm
    $CONVERT tile.bmp -colorspace Gray -define png:color-type=0 png:tile-grey.png
    $CONVERT tile.bmp -resize '30x30!' BMP3:tile30.bmp
    $CONVERT tile.bmp -resize '256x64!' BMP3:tile256.bmp
    $CONVERT tile.bmp -resize '77x41!' BMP3:tile77.bmp
    $CONVERT tile.bmp -resize '29x50!' BMP3:tile29.bmp
    $CONVERT tile.bmp -resize '257x50!' BMP3:tile257.bmp
    # Masks larger than the screens given to --reduce, and the sizes of the reduction rules.
    for s in 1848x600 500x2000 3000x500 500x1200 924x769 925x700 2000x1500 3000x3 1x2000; do
        $CONVERT $m -resize "$s!" BMP3:big-$s.bmp
    done
    # Depth video: a few different frames, as a Netpbm stream and as YUV4MPEG2.
    $CONVERT $m -colorspace Gray -depth 8 pgm:f1.pgm
    $CONVERT $m -flop -colorspace Gray -depth 8 pgm:f2.pgm
    $CONVERT $m -flip -colorspace Gray -depth 8 pgm:f3.pgm
    $CONVERT $m -rotate 180 -colorspace Gray -depth 8 pgm:f4.pgm
    $CONVERT $m -negate -colorspace Gray -depth 8 pgm:f5.pgm
    cat f1.pgm f2.pgm f3.pgm f4.pgm f5.pgm >video.pgm
    for f in f1 f2 f3 f4 f5; do $CONVERT $f.pgm -depth 8 ppm:$f.ppm; done
    cat f1.ppm f2.ppm f3.ppm f4.ppm f5.ppm >video.ppm
    for f in f1 f2 f3; do $CONVERT $f.pgm -depth 8 -type TrueColor pam:$f.pam; done
    cat f1.pam f2.pam f3.pam >video.pam
    for fmt in gray yuv420p yuv444p yuv422p; do
        ffmpeg -v error -f image2pipe -c:v pgm -framerate 30 -i video.pgm -pix_fmt $fmt \
            -strict -1 -f yuv4mpegpipe video-$fmt.y4m
    done
    # An odd-sized video, and one with a frame rate of its own that is not 25.
    $CONVERT f1.pgm -resize '333x201!' pgm:o1.pgm
    $CONVERT f2.pgm -resize '333x201!' pgm:o2.pgm
    cat o1.pgm o2.pgm | ffmpeg -v error -f image2pipe -c:v pgm -framerate 24000/1001 -i - \
        -pix_fmt gray -strict -1 -f yuv4mpegpipe video-odd.y4m
    # Full HD depth, as the video benchmark draws it: moving shapes, every grey.
    ffmpeg -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 8 -pix_fmt gray \
        -strict -1 -f yuv4mpegpipe video-1080.y4m
    # Damaged and hostile inputs: the messages they get are compared.
    head -c 1000 mask.bmp >cut.bmp
    head -c 5000 m-rgb.png >cut.png
    head -c 1000 m.pgm >cut.pgm
    head -c 300000 video-gray.y4m >cut.y4m
    head -c 300000 video.pgm >cut-stream.pgm
    printf 'YUV4MPEG2 W0 H10 F25:1\n' >zero.y4m
    printf 'YUV4MPEG2 W100000 H100000 F25:1 Cmono\nFRAME\n' >huge.y4m
    printf 'P5 100000 100000 255\n' >huge.pgm
    printf 'P5\n# a comment\n640 400\n0\n' >maxval0.pgm
    printf 'P5 640 400 255\n' >empty-data.pgm
    cd - >/dev/null || exit 1
}

# ---------------------------------------------------------------- cases
CASES=0
PICTURES=0
PICTURE_DIFFS=0
MESSAGE_DIFFS=0
EMPTY_CASES=0

# run_case NAME STDIN ARGS...: STDIN is a file for standard input, or "" for none. Standard
# output goes through a pipe, as in a pipeline; "@" as the STDIN names a case whose standard
# output is a regular file instead.
run_case() {
    local name=$1 stdin=$2
    shift 2
    CASES=$((CASES + 1))
    local side bin dir
    for side in old new; do
        if [ $side = old ]; then bin=$OLD; else bin=$NEW; fi
        dir=$W/$side/$name
        mkdir -p "$dir/dir"
        (
            cd "$dir" || exit 1
            if [ "$stdin" = "@" ]; then
                "$bin" "$@" </dev/null >stdout.bin 2>stderr.txt
                echo $? >status
            elif [ -n "$stdin" ]; then
                "$bin" "$@" <"$stdin" 2>stderr.txt | cat >stdout.bin
                echo "${PIPESTATUS[0]}" >status
            else
                "$bin" "$@" </dev/null 2>stderr.txt | cat >stdout.bin
                echo "${PIPESTATUS[0]}" >status
            fi
        )
    done
    local o=$W/old/$name n=$W/new/$name
    # The pictures: every file but the status and the messages, standard output included
    # when it holds anything.
    local names
    names=$( (cd "$o" && find . -type f ! -name status ! -name stderr.txt; cd "$n" &&
        find . -type f ! -name status ! -name stderr.txt) | sort -u)
    local f any=0
    for f in $names; do
        if [ "$f" = ./stdout.bin ] && [ ! -s "$o/$f" ] && [ ! -s "$n/$f" ]; then
            continue
        fi
        any=1
        PICTURES=$((PICTURES + 1))
        if [ ! -f "$o/$f" ] || [ ! -f "$n/$f" ]; then
            PICTURE_DIFFS=$((PICTURE_DIFFS + 1))
            say "PICTURE $name: $f written by $([ -f "$o/$f" ] && echo old || echo new) only"
        elif ! cmp -s "$o/$f" "$n/$f"; then
            PICTURE_DIFFS=$((PICTURE_DIFFS + 1))
            say "PICTURE $name: $f differs ($(cmp "$o/$f" "$n/$f" 2>&1 | head -1);" \
                "sizes $(stat -c %s "$o/$f") $(stat -c %s "$n/$f"))"
        fi
    done
    [ $any = 1 ] || EMPTY_CASES=$((EMPTY_CASES + 1))
    if ! cmp -s "$o/status" "$n/status" || ! cmp -s "$o/stderr.txt" "$n/stderr.txt"; then
        MESSAGE_DIFFS=$((MESSAGE_DIFFS + 1))
        {
            echo "MESSAGE $name: status $(cat "$o/status") -> $(cat "$n/status")"
            diff "$o/stderr.txt" "$n/stderr.txt" | sed -n '2,6p' | sed 's/^/    /'
        } >>"$REPORT"
    fi
    [ $any = 1 ] || echo "NO PICTURE $name: status $(cat "$o/status")" \
        "$(head -c 200 "$o/stderr.txt")" >>"$REPORT"
}

make_inputs
T=$IN/tile.bmp
M=$IN/mask.bmp

# The samples at every level, with and without marks, in every format.
for level in 1 2 3 4 5 6 7 8 9 10; do
    for marks in "" --marks; do
        for ext in bmp png ppm pam y4m; do
            run_case "samples-l$level$marks-$ext" "" --level $level $marks "$T" "$M" out.$ext
        done
    done
done
# The default level, and each format to standard output, and to a name without extension.
run_case default-level "" "$T" "$M" out.bmp
for fmt in bmp png ppm pam y4m BMP Png; do
    run_case "stdout-$fmt" "" --marks --format $fmt "$T" "$M" -
    run_case "stdout-file-$fmt" @ --level 5 --format $fmt "$T" "$M" -
    run_case "noext-$fmt" "" --format $fmt "$T" "$M" picture
    run_case "devstdout-$fmt" "" --format $fmt "$T" "$M" /dev/stdout
done
for ext in BMP PNG Ppm; do run_case "upper-$ext" "" "$T" "$M" out.$ext; done
for chroma in 444 420 mono; do
    run_case "y4m-chroma-$chroma" "" --chroma $chroma --marks "$T" "$M" out.y4m
    run_case "y4m-chroma-$chroma-fps" "" --chroma $chroma --fps 30000:1001 "$T" "$M" - --format y4m
done
# --out-dir in every format, several masks.
for fmt in bmp png ppm pam y4m; do
    run_case "outdir-$fmt" "" --format $fmt --level 4 --marks --out-dir dir "$T" "$M" \
        "$IN/m-grey8.png" "$IN/m.pgm"
done
# Reduction: several screens, masks larger than them, marks on and off.
for screen in 1024x768 800x600 640x480 320x200 1920x1080 600x700; do
    for mask in "$M" "$IN"/big-*.bmp; do
        b=$(basename "$mask" .bmp)
        run_case "reduce-$screen-$b" "" --reduce $screen "$T" "$mask" out.bmp
    done
    run_case "reduce-$screen-marks-png" "" --reduce $screen --marks --level 7 "$T" \
        "$IN/big-2000x1500.bmp" out.png
done
run_case "reduce-narrow-tile" "" --reduce 1024x768 "$IN/tile256.bmp" "$IN/big-1848x600.bmp" out.bmp
# Without --reduce, the large masks at their own size.
for mask in "$IN"/big-*.bmp; do
    run_case "noreduce-$(basename "$mask" .bmp)" "" "$T" "$mask" out.png
done
# Tiles: formats, sizes, the two refused widths, from standard input.
for tile in tile.png tile.ppm tile.pam tile-grey.pgm tile-grey.png tile30.bmp tile256.bmp \
    tile77.bmp tile29.bmp tile257.bmp; do
    run_case "tile-$tile" "" --marks "$IN/$tile" "$M" out.bmp
    run_case "tile-$tile-png" "" "$IN/$tile" "$M" out.png
done
run_case tile-stdin "$IN/tile.png" - "$M" out.bmp
run_case tile-stdin-grey "$IN/tile-grey.pgm" --format ppm - "$M" -
# Random tiles: sizes and seeds.
for size in 30x30 100x100 128x128 256x256 77x13 256x1 31x400; do
    for seed in "" 0 1 42 18446744073709551615; do
        seeded=()
        [ -n "$seed" ] && seeded=(--seed "$seed")
        run_case "random-$size-seed${seed:-none}" "" --random-tile $size "${seeded[@]}" "$M" out.png
    done
    run_case "random-$size-marks-bmp" "" --random-tile $size --seed 7 --marks --level 9 "$M" out.bmp
done
run_case random-refused-29 "" --random-tile 29x30 "$M" out.png
run_case random-refused-257 "" --random-tile 257x30 "$M" out.png
# Masks in every readable format, from a file and from standard input.
for mask in "$IN"/m*.bmp "$IN"/m-*.png "$IN"/m.pbm "$IN"/m.pgm "$IN"/m16.pgm "$IN"/m.ppm \
    "$IN"/m-*.pam; do
    b=$(basename "$mask")
    run_case "mask-$b" "" --level 6 --marks "$T" "$mask" out.bmp
    run_case "mask-stdin-$b" "$mask" --level 2 "$T" - out.png
done
# Depth video: every stream to every stream output, to numbered files, fresh and static dots.
for video in video.pgm video.ppm video.pam video-gray.y4m video-yuv420p.y4m video-yuv444p.y4m \
    video-yuv422p.y4m video-odd.y4m; do
    b=${video%.*}-${video##*.}
    for ext in y4m ppm pam; do
        run_case "video-$b-to-$ext" "" --marks "$T" "$IN/$video" out.$ext
    done
    run_case "video-$b-stdin-y4m" "$IN/$video" "$T" - - --format y4m
    run_case "video-$b-numbered-png" "" "$T" "$IN/$video" 'out%04d.png'
    run_case "video-$b-numbered-bmp-start" "" --start-number 7 "$T" "$IN/$video" 'f%d.bmp'
    for dots in fresh static; do
        run_case "video-$b-random-$dots" "" --random-tile 64x64 --seed 3 --dots $dots \
            "$IN/$video" out.y4m
    done
    for chroma in 420 mono; do
        run_case "video-$b-chroma-$chroma" "" --chroma $chroma "$T" "$IN/$video" - --format y4m
    done
done
for level in 1 10; do
    run_case "video-1080-l$level-stdout" "" --level $level --marks "$T" "$IN/video-1080.y4m" - --format y4m
    run_case "video-1080-l$level-random-stdout" "$IN/video-1080.y4m" --level $level \
        --random-tile 128x128 --seed 5 - - --format y4m
done
for chroma in 420 mono; do
    run_case "video-1080-$chroma" "" --chroma $chroma --random-tile 96x96 "$IN/video-1080.y4m" out.y4m
done
run_case video-1080-ppm "" "$T" "$IN/video-1080.y4m" - --format ppm
run_case quiet "" --quiet --marks "$T" "$M" out.png
run_case random-reduce "" --random-tile 200x50 --reduce 800x600 "$IN/big-2000x1500.bmp" out.png
run_case video-fps "" --fps 50 "$T" "$IN/video.pgm" out.y4m
run_case video-reduce "" --reduce 320x200 "$T" "$IN/video-gray.y4m" out.y4m
run_case video-stdin-numbered "$IN/video-gray.y4m" --random-tile 40x40 - 'n%03d.ppm'
# A picture mask to a numbered name writes one file; refusals compared as messages.
run_case picture-numbered "" "$T" "$M" 'one%02d.png'
for bad in cut.bmp cut.png cut.pgm cut.y4m cut-stream.pgm zero.y4m huge.y4m huge.pgm maxval0.pgm \
    empty-data.pgm; do
    run_case "bad-$bad" "" "$T" "$IN/$bad" out.y4m
    run_case "bad-stdin-$bad" "$IN/$bad" "$T" - out.png
    run_case "bad-tile-$bad" "" "$IN/$bad" "$M" out.png
done
run_case refused-two-stdin "$M" - - out.bmp
run_case refused-tile-video "" "$IN/video-gray.y4m" "$M" out.bmp
run_case refused-not-picture "" "$T" "$IN/../report.txt" out.bmp
run_case refused-empty "" "$T" /dev/null out.bmp
run_case refused-missing "" "$T" "$IN/missing.bmp" out.bmp

# The samples the make-samples tool writes, beside each renderer.
for side in old new; do
    if [ $side = old ]; then bin=$OLD; else bin=$NEW; fi
    mkdir -p "$W/$side/make-samples"
    "$(dirname "$bin")/voxarel-make-samples" "$W/$side/make-samples" >/dev/null 2>&1
done
for f in tile.bmp mask.bmp; do
    PICTURES=$((PICTURES + 1))
    if ! cmp -s "$W/old/make-samples/$f" "$W/new/make-samples/$f"; then
        PICTURE_DIFFS=$((PICTURE_DIFFS + 1))
        say "PICTURE make-samples: $f differs"
    fi
done

say "cases: $CASES; pictures compared with cmp: $PICTURES; pictures that differ: $PICTURE_DIFFS"
say "cases whose exit status or messages differ: $MESSAGE_DIFFS; cases with no picture: $EMPTY_CASES"
say "report: $REPORT"
[ $PICTURE_DIFFS = 0 ]

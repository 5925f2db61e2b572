# Checks each transfer that the PipeWire VM test put on the wire: its bytes are the image's first
# BYTES (after the driver's port select, F5 01, if it sent one), and no chunk started before the
# transmitter's schedule let it go; prints the transfer's times.
# Usage: perl pipewire-wire-check.pl IMAGE BYTES WIRE TIMES MARKS
use strict;
use warnings;
use List::Util qw(min sum);

my ($image_file, $bytes, $wire_file, $times_file, $marks_file) = @ARGV;
sub slurp { local $/; open(my $f, "<", $_[0]) or die "$_[0]: $!"; binmode $f; my $data = <$f>; $data // "" }
my $image = slurp($image_file);
$image = substr($image, 0, $bytes) if $bytes > 0;
my $wire = slurp($wire_file);
my @pieces = map { [split] } split /\n/, slurp($times_file);
my @marks = map { [split] } split /\n/, slurp($marks_file);

# The schedule: 32 bytes, then 64-byte chunks, each after the previous one's wire time at
# 2,812.5 bytes/s (whole milliseconds), with 500 ms more after the first.
my (@starts, @lengths, @windows);
for (my ($at, $size) = (0, 32); $at < length $image; $at += $size, $size = 64) {
    my $length = min($size, length($image) - $at);
    push @starts, $at;
    push @lengths, $length;
    push @windows, int($length * 10000 * 3.5555555555555555e-5 + 0.5);
}
$windows[0] += 500;

# When the byte at OFFSET of the wire came: the first piece that held it.
sub arrival {
    my $offset = shift;
    my ($low, $high) = (0, $#pieces);
    while ($low < $high) {
        my $middle = int(($low + $high) / 2);
        if ($pieces[$middle][1] > $offset) { $high = $middle } else { $low = $middle + 1 }
    }
    return $pieces[$low][0] * 1000;
}

my $failed = 0;
for my $m (0 .. $#marks) {
    my ($name, $begin) = @{$marks[$m]};
    my $end = $m < $#marks ? $marks[$m + 1][1] : length $wire;
    my $segment = substr($wire, $begin, $end - $begin);
    if ($segment =~ /^\xF5\x01/) {
        $begin += 2;
        $segment = substr($segment, 2);
    }
    if ($segment ne $image) {
        my $i = 0;
        $i++ while $i < length $segment && substr($segment, $i, 1) eq substr($image, $i, 1);
        printf "FAIL: %s: the wire holds %d bytes, the image %d; they differ from byte %d\n",
            $name, length $segment, length $image, $i;
        $failed = 1;
        next;
    }
    # Each chunk against the earliest of those before it, from the second chunk on (the pause
    # after the first one is reported on its own): a chunk that came late to the wire, after
    # its hand-over, moves no later chunk's window.
    my $first = arrival($begin);
    my $second = arrival($begin + $starts[1]);
    my ($ideal, $worst, $earliest, @gaps) = (0, 1e9, 0);
    for my $k (2 .. $#starts) {
        $ideal += $windows[$k - 1];
        my $at = arrival($begin + $starts[$k]);
        my $late = $at - $second - $ideal;
        $worst = min($worst, $late - $earliest);
        $earliest = min($earliest, $late);
        push @gaps, $at - arrival($begin + $starts[$k - 1]);
    }
    $ideal += $windows[0];
    my $last = arrival($begin + length($image) - 1);
    my @sorted = sort { $a <=> $b } @gaps;
    my $pause = arrival($begin + $starts[1]) - arrival($begin + $lengths[0] - 1);
    printf "%s: %d bytes in %d chunks, first to last byte %.1f ms, schedule %d ms (%.4f); " .
        "chunk start to start, median %.2f ms; (start - schedule) at worst %.1f ms\n",
        $name, length $image, scalar @starts, $last - $first, $ideal, ($last - $first) / $ideal,
        @sorted ? $sorted[int($#sorted / 2)] : 0, $worst;
    printf "%s: after the first chunk the wire was quiet %.1f ms (start to start %.1f ms, window %d ms)\n",
        $name, $pause, arrival($begin + $starts[1]) - $first, $windows[0];
    # One millisecond: the transmitter's clock counts whole ones; two more for the time between
    # a hand-over and the wire, which the earlier chunk may have taken and this one not (seen:
    # up to 1.8 ms in all). A chunk sent without its wait would be 20 ms early.
    if ($worst < -3) {
        print "FAIL: $name: a chunk started on the wire before the pacing let it go\n";
        $failed = 1;
    }
}
if (@marks != 2) {
    print "FAIL: expected 2 transfers on the wire, found ", scalar @marks, "\n";
    $failed = 1;
}
exit $failed;

#!/bin/sh
# patchrun's preset steps from the outside, on a copy of presets/ in a fresh HOME:
#   preset-steps.sh PATCHRUN SOURCE_DIR WORK_DIR
set -u
patchrun=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work/home"
cp -r "$source/presets" "$work/factory"
cp "$work/factory/sub/Beta.xml" "$work/factory/Twin.xml"
export HOME="$work/home"
# The factory folder of every run, as an installation names it; --factory names it
# for one run only.
export LUMETRA_FACTORY_PRESETS="$work/factory"
unset XDG_DATA_HOME XDG_CONFIG_HOME
cd "$work" || exit 1
patch="$source/fixture.patch"
failed=0
expect() { grep -qF -- "$1" "$2" || { echo "missing in $2: $1"; cat "$2"; failed=1; }; }
tab=$(printf '\t')

"$patchrun" --blocks 1 --factory factory --rescan --list-presets "$patch" > out1 2>&1
[ $? -eq 0 ] || { echo "rescan run failed"; cat out1; failed=1; }
expect "preset${tab}$work/factory/Alpha.xml${tab}Alpha${tab}Pads" out1
expect "invalid${tab}$work/factory/NoParameters.xml" out1
expect "duplicate${tab}" out1
[ "$(grep -c "^preset${tab}" out1)" -eq 2 ] || { echo "expected two presets"; failed=1; }
[ -f "home/.config/Kelvane/Lumetra FM/ZBR_md_lib.kelvane" ] || { echo "no cache"; failed=1; }

# A removal trashes a user preset's file and rewrites the cache; a factory preset
# is kept as it is and an unknown preset fails the run.
user="home/.local/share/Kelvane/Lumetra FM/Presets"
mkdir -p "$user"
sed 's/name="Alpha"/name="Own"/' factory/Alpha.xml > "$user/Own.xml"
alpha=$(cksum < factory/Alpha.xml)
"$patchrun" --blocks 1 --rescan --remove-preset factory/Alpha.xml --remove-preset "$user/Own.xml" \
    --remove-preset factory/nothing.xml --list-presets "$patch" > out2 2>&1
[ $? -eq 1 ] || { echo "a failed step must exit 1"; cat out2; failed=1; }
expect "--remove-preset: $work/factory/Alpha.xml is a factory preset; it is kept" out2
expect "--remove-preset: cannot remove $work/factory/nothing.xml" out2
expect "patchrun: peak left" out2
[ "$(cksum < factory/Alpha.xml)" = "$alpha" ] || { echo "the factory preset changed"; failed=1; }
[ -e "home/.local/share/Trash/files/Alpha.xml" ] && { echo "a factory preset went to the trash"; failed=1; }
[ -f "home/.local/share/Trash/files/Own.xml" ] || { echo "Own.xml not in the trash"; failed=1; }
expect "Path=$work/home/.local/share/Kelvane/Lumetra%20FM/Presets/Own.xml" "home/.local/share/Trash/info/Own.xml.trashinfo"
expect "preset${tab}$work/factory/Alpha.xml" out2
grep -q "Own.xml" out2 && { echo "Own still listed"; cat out2; failed=1; }

# The factory folder is not the user's: a collection of factory presets only loses
# nothing, says which presets it kept, and the step fails (nothing removed).
"$patchrun" --blocks 1 --delete-collection Keys --list-presets "$patch" > out3 2>&1
[ $? -eq 1 ] || { echo "deleting a factory collection must fail"; cat out3; failed=1; }
expect "kept${tab}$work/factory/Twin.xml" out3
expect "preset${tab}$work/factory/Twin.xml" out3
expect "--delete-collection: nothing removed of Keys" out3
[ -f factory/Twin.xml ] || { echo "a factory preset went to the trash"; failed=1; }

"$patchrun" --blocks 1 --factory no-such-folder --list-presets "$patch" > out4 2>&1
[ $? -eq 1 ] || { echo "a missing factory folder must fail"; failed=1; }

# Saving, loading and program changes. --set without @BLOCK runs in its place among the steps.
"$patchrun" --blocks 1 --no-preset --set gain=0.75 --meta collection=Mine --meta author=Me --save-preset "Soft One" \
    --set gain=0.25 --params "$patch" > out5 2>&1
[ $? -eq 0 ] || { echo "save run failed"; cat out5; failed=1; }
[ -f "$user/Soft One.xml" ] || { echo "no saved preset"; cat out5; failed=1; }
expect "patchChanged${tab}$work/$user/Soft One.xml" out5
expect "param 0 gain 0.250000 3E800000" out5
expect 'collection="Mine"' "$user/Soft One.xml"
[ -s "home/.config/Kelvane/Lumetra FM/ZBR_md_lib.kelvane" ] || { echo "no library cache"; failed=1; }

# A second save without --overwrite replaces the file as well; an unusable name fails the run.
"$patchrun" --blocks 1 --no-preset --save-preset "Bad/Name" --load-preset "$user/Soft One.xml" --params "$patch" > out6 2>&1
[ $? -eq 1 ] || { echo "a refused name must exit 1"; cat out6; failed=1; }
expect "--save-preset: cannot save Bad/Name" out6
expect "param 0 gain 0.750000 3F400000" out6

# Program change 0 recalls slot 1 after the block that carried it.
printf '0 0 c0 00\n' > pc.midi
"$patchrun" --blocks 2 --no-preset --assign-slot 1="$user/Soft One.xml" --midi pc.midi --params "$patch" > out7 2>&1
[ $? -eq 0 ] || { echo "program-change run failed"; cat out7; failed=1; }
expect "patchChanged${tab}$work/$user/Soft One.xml" out7
expect "param 0 gain 0.750000 3F400000" out7

"$patchrun" --blocks 1 --no-preset --load-preset nothing.xml --assign-slot 129=x "$patch" > out8 2>&1
[ $? -eq 1 ] || { echo "failed load and slot must exit 1"; cat out8; failed=1; }
expect "--load-preset: cannot load $work/nothing.xml" out8
expect "--assign-slot 129=x" out8

# Collection files: exported from the library, imported into the user folder.
"$patchrun" --blocks 1 --no-preset --export-collection Mine=gift.lmfmCol --export-collection Mine=Mine.lmfmCol \
    --import-collection gift.lmfmCol "$patch" > out9 2>&1
[ $? -eq 1 ] || { echo "an import that leaves a duplicate out must exit 1"; cat out9; failed=1; }
expect "import${tab}0${tab}0${tab}0${tab}1" out9
expect "1 duplicate patches found." out9
expect "--import-collection: 1 of the presets in $work/gift.lmfmCol not imported" out9

"$patchrun" --blocks 1 --no-preset --import-collection Mine.lmfmCol --import-collection nothing.lmfmCol "$patch" > out10 2>&1
[ $? -eq 1 ] || { echo "refused imports must exit 1"; cat out10; failed=1; }
expect "import${tab}4${tab}0${tab}0${tab}0" out10
expect "A collection already exists with the name: Mine" out10
expect "import${tab}2${tab}0${tab}0${tab}0" out10
expect "The imported file is corrupted and cannot be read." out10

rm "$user/Soft One.xml"
"$patchrun" --blocks 1 --no-preset --rescan --import-collection Mine.lmfmCol "$patch" > out11 2>&1
[ $? -eq 0 ] || { echo "import into an empty user folder failed"; cat out11; failed=1; }
expect "import${tab}0${tab}1${tab}0${tab}0" out11
expect "Imported 1 patch." out11
expect 'collection="Mine"' "$user/Soft One.xml"

# Save-as under the name of an existing file keeps it and takes the next free name;
# --overwrite replaces it, a copy of the old one in the trash.
before=$(cat "$user/Soft One.xml")
"$patchrun" --blocks 1 --no-preset --set gain=0.5 --meta collection=Other --save-preset "Soft One" "$patch" > out12 2>&1
[ $? -eq 0 ] || { echo "save-as beside a taken name failed"; cat out12; failed=1; }
[ "$(cat "$user/Soft One.xml")" = "$before" ] || { echo "save-as replaced another preset's file"; failed=1; }
expect 'collection="Other"' "$user/Soft One (2).xml"
expect 'name="Soft One (2)"' "$user/Soft One (2).xml"
"$patchrun" --blocks 1 --no-preset --set gain=0.125 --meta collection=Mine --overwrite --save-preset "Soft One" "$patch" > out13 2>&1
[ $? -eq 0 ] || { echo "overwrite failed"; cat out13; failed=1; }
[ "$(cat "home/.local/share/Trash/files/Soft One.xml")" = "$before" ] || { echo "no copy of the old file in the trash"; failed=1; }
[ "$(cat "$user/Soft One.xml")" != "$before" ] || { echo "the overwrite did not replace the file"; failed=1; }

# A user collection goes to the trash, and the library forgets it.
"$patchrun" --blocks 1 --no-preset --meta collection=Doomed --save-preset "Gone One" "$patch" > out14 2>&1
"$patchrun" --blocks 1 --no-preset --delete-collection Doomed --list-presets "$patch" > out15 2>&1
[ $? -eq 0 ] || { echo "deleting a user collection failed"; cat out15; failed=1; }
[ -f "home/.local/share/Trash/files/Gone One.xml" ] || { echo "Gone One.xml not in the trash"; failed=1; }
grep -q "Gone One" out15 && { echo "Gone One still listed"; cat out15; failed=1; }

# A save without a collection goes to the save dialogue's "User", and every save
# is listed after a rescan, the one given the next free name under that name.
"$patchrun" --blocks 1 --no-preset --save-preset Loose --meta collection=Twice --save-preset Same \
    --meta collection=Twice --save-preset Same --rescan --list-presets "$patch" > out16 2>&1
[ $? -eq 0 ] || { echo "saves without a collection failed"; cat out16; failed=1; }
expect "preset${tab}$work/$user/Loose.xml${tab}Loose${tab}User" out16
expect "preset${tab}$work/$user/Same.xml${tab}Same${tab}Twice" out16
expect "preset${tab}$work/$user/Same (2).xml${tab}Same (2)${tab}Twice" out16
grep "^invalid\|^duplicate" out16 | grep -qF "$user" && { echo "a saved preset was not listed"; cat out16; failed=1; }

# A copied home lists, saves into and trashes from its own folders only.
cp -a home copy
HOME="$work/copy" "$patchrun" --blocks 1 --no-preset --meta collection=Copy --save-preset Mine --rescan \
    --remove-preset "copy/.local/share/Kelvane/Lumetra FM/Presets/Loose.xml" --list-presets "$patch" > out17 2>&1
[ $? -eq 0 ] || { echo "the copied home's run failed"; cat out17; failed=1; }
expect "preset${tab}$work/copy/.local/share/Kelvane/Lumetra FM/Presets/Mine.xml${tab}Mine${tab}Copy" out17
grep "^preset" out17 | grep -qF "$work/home/" && { echo "the copied home lists the original's presets"; cat out17; failed=1; }
[ -f "$user/Loose.xml" ] || { echo "a delete in the copied home removed the original's preset"; failed=1; }
[ -f "copy/.local/share/Trash/files/Loose.xml" ] || { echo "the copy's own preset is not in its trash"; failed=1; }

exit $failed

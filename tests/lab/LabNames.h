/*
 * Holds fixed pools of map file names and name halves. WolLabGenerateGames draws each entry by a
 * random index modulo the array's size, so entries can be added or removed without other changes.
 */
#pragma once

// What the labs make up games from: maps, and the two halves of a game's
// name ("<head> <tail>").

inline const char* const kLabMaps[] = {
    "C&C_Field.mix",  "C&C_Under.mix",   "C&C_Walls_Flying.mix", "C&C_Islands.mix",
    "C&C_City_Flying.mix", "C&C_Hourglass.mix", "C&C_Volcano.mix", "C&C_Complex.mix",
    "C&C_Mesa.mix",   "C&C_Canyon.mix",  "C&C_City.mix",         "C&C_Walls.mix",
    "C&C_Glacier_Flying.mix",
};

// The generator may put a two-letter tag such as "[KQ] " before the head.
inline const char* const kLabNameHeads[] = {
    "Tiberium", "Harvester", "Obelisk", "Nod Rising", "GDI Elite", "Ion Storm", "Red Dawn",
    "Blue Hell", "Sakura's", "Havoc's", "Mobius", "Petrova", "Kane's", "Orca Wing", "Stealth",
    "Nuke Zone", "Mammoth", "Flame Tank", "C&C", "Airstrip", "Hand of Nod", "Refinery",
    "Crate Club", "Old School", "Night Ops", "Beacon Bay", "Sniper Den", "Silo Squad",
};

// Joined after a head and one space.
inline const char* const kLabNameTails[] = {
    "Marathon", "AOW", "Sniper", "CTF", "Public", "Clanwar", "#1", "#2", "#3", "24/7",
    "Newbies", "Co-op", "Infantry", "Vets", "EU", "US", "Fun", "Match", "Server", "Classic",
    "Hardcore", "All Maps", "Laddered",
};

# fish completion for voxarel-reveal: options, their values, and file names.
complete -c voxarel-reveal -l planes -x -d 'Periods of the nearest and farthest depths, NEAR,FAR'
complete -c voxarel-reveal -l format -x -a 'pgm png' -d 'Format of - and of a name without extension'
complete -c voxarel-reveal -s y -l overwrite -d 'Replace an OUT that exists'
complete -c voxarel-reveal -s n -l no-overwrite -d 'Never replace an OUT that exists'
complete -c voxarel-reveal -s h -l help -d 'Show the help and exit'
complete -c voxarel-reveal -s V -l version -d 'Show the version and exit'

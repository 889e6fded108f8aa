<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Define</name>
    <message>
        <source>Cannot display image</source>
        <translation>Impossible d'afficher l'image</translation>
    </message>
    <message>
        <source>Displaying RGB input image</source>
        <translation>Affichage de l'image d'entrée RVB</translation>
    </message>
    <message>
        <source>Do you really want to delete?</source>
        <translation>Voulez-vous vraiment supprimer ?</translation>
    </message>
    <message>
        <source>Do you really want to initialize?</source>
        <translation>Voulez-vous vraiment initialiser ?</translation>
    </message>
    <message>
        <source>Format completed</source>
        <translation>Formatage terminé</translation>
    </message>
    <message>
        <source>Format failed</source>
        <translation>Échec du formatage</translation>
    </message>
    <message>
        <source>Format?</source>
        <translation>Formater ?</translation>
    </message>
    <message>
        <source>Formatting...</source>
        <translation>Formatage en cours...</translation>
    </message>
    <message>
        <source>Functions are limited when in mass storage mode</source>
        <translation>Les fonctions sont limitées en mode stockage de masse</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Passerelle par défaut</translation>
    </message>
    <message>
        <source>Host Name</source>
        <translation>Nom d'hôte</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>Adresse IP</translation>
    </message>
    <message>
        <source>Initialize completed</source>
        <translation>Initialisation terminée</translation>
    </message>
    <message>
        <source>Initialize failed</source>
        <translation>Échec de l'initialisation</translation>
    </message>
    <message>
        <source>Initializing...</source>
        <translation>Initialisation en cours...</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>Adresse Mac</translation>
    </message>
    <message>
        <source>Multimedia file delete failed</source>
        <translation>Échec de la suppression du fichier multimédia</translation>
    </message>
    <message>
        <source>Multimedia file delete successful</source>
        <translation>Fichier multimédia supprimé</translation>
    </message>
    <message>
        <source>Net Mask</source>
        <translation>Masque de sous-réseau</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>Paramètre réseau</translation>
    </message>
    <message>
        <source>OK to delete?</source>
        <translation>Supprimer ?</translation>
    </message>
    <message>
        <source>OK to format?</source>
        <translation>Formater ?</translation>
    </message>
    <message>
        <source>Production Date</source>
        <translation>Date de production</translation>
    </message>
    <message>
        <source>Production Name</source>
        <translation>Nom de production</translation>
    </message>
    <message>
        <source>Production Version</source>
        <translation>Version de production</translation>
    </message>
    <message>
        <source>Restart is required to initialize.
Do you want to initialize?</source>
        <translation>Un redémarrage est nécessaire pour initialiser.
Initialiser ?</translation>
    </message>
    <message>
        <source>SD card full
Video recording ending</source>
        <translation>Carte SD pleine
Fin de l'enregistrement vidéo</translation>
    </message>
    <message>
        <source>SD card not ready</source>
        <translation>Carte SD non prête</translation>
    </message>
    <message>
        <source>SD card/USB memory not ready</source>
        <translation>Carte SD/mémoire USB non prête</translation>
    </message>
    <message>
        <source>Serial Number</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>static</source>
        <translation>statique</translation>
    </message>
</context>
</TS>
